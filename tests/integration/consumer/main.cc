// Writes one event through md::File and reads it back, linked against the installed library only.
#include <MdFile.h>

#include <iostream>

// The exit status carries the verdict: 2 for wrong usage, 1 when writing, reading or the
// comparison fails, 0 otherwise.
int main(int argc, char** argv)
{
   if (argc != 2) {
      std::cerr << "usage: consumer FILE" << std::endl;
      return 2;
   }
   {
      md::Event event;
      event.GetTrigger().SetType(md::Trigger::eT3);
      event.MakeCounter(8)->MakeModule(1)->MakeChannel(2)->GetSignal().AddSample(4, 44);
      // Lives only to the end of this block, so the writer is gone before the same path is opened
      // for reading.
      md::File file(argv[1], md::File::eRecreate);
      if (file.Write(event) != 0)
         return 1;
   }
   md::File file(argv[1], md::File::eRead);
   md::Event event;
   if (file.ReadNext(event) != 0) {
      std::cerr << "consumer: no event read back" << std::endl;
      return 1;
   }
   md::Counter* counter = event.GetCounter(8);
   // A missing counter or module passes null down the chain, which ends as "differs" instead of a
   // null dereference.
   md::Module* module = counter ? counter->GetModule(1) : nullptr;
   md::Channel* channel = module ? module->GetChannel(2) : nullptr;
   const bool ok =
      channel && channel->GetSignal().Size() == 1 && event.GetTrigger().GetT3Algorithm() == "#T3#Id:1#Counters:1#";
   std::cout << (ok ? "consumer: event read back intact" : "consumer: event read back differs") << std::endl;
   return ok ? 0 : 1;
}
