// A ROOT macro that builds an event, stores it with md::File and reads it back in a new md::File.
//
//   root -l -b -q 'event_roundtrip.C("events.root")'
//
// With the library's folder on LD_LIBRARY_PATH nothing has to be loaded by hand: the first use of a
// class of the event model makes ROOT load libMdEvent through its rootmap. The macro returns 0 when
// every check passed and 1 otherwise, which `root -q` makes its exit status.

// md::File is never stored, so it is not in the dictionary and the interpreter needs its header. Naming
// an event class first loads the library, which tells the interpreter where the library's headers are;
// only then can the include below be found.
using MdEventLoadedByRootmap = md::Event;
#include "MdFile.h"

#include <iostream>

namespace {

int gFailures = 0;

template <typename T, typename U>
void ExpectEqual(const char* what, const T& got, const U& expected)
{
   if (got == expected)
      return;
   std::cerr << "event_roundtrip: " << what << ": got " << got << ", expected " << expected << std::endl;
   ++gFailures;
}

void FillEvent(md::Event& event)
{
   event.SetUTCtime(1700000000);
   event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc5);
   event.GetTrigger().SetT3Sec(77);

   md::Counter* counter = event.MakeCounter(42);
   counter->SetT3Delay(9);
   counter->SetActiveArea(5.25);
   event.MakeCounter(43);

   md::Module* module = counter->MakeModule(2);
   module->SetLTS(31337);
   module->SetMask(0x8000000000000001ULL);
   module->AddRawSample(10, 0xABCDEF0123456789ULL);

   md::Channel* channel = module->MakeChannel(7);
   channel->SetWindowsOn(2);
   channel->GetSignal().AddSample(3, 100);
   channel->GetSignal().AddSample(4, 200);
}

void CheckEvent(md::Event& event)
{
   ExpectEqual("event id", event.GetId(), 1u);
   ExpectEqual("UTC time", event.GetUTCtime(), 1700000000L);
   ExpectEqual("trigger type", event.GetTrigger().Type(), md::Trigger::eOccupancy);
   ExpectEqual("occupancy level", event.GetTrigger().OccupancyLevel(), md::Trigger::eOcc5);
   ExpectEqual("T3 seconds", event.GetTrigger().GetT3Sec(), 77u);
   ExpectEqual("T3 algorithm", event.GetTrigger().GetT3Algorithm(), std::string("#OCC5#Id:1#Counters:2#"));
   ExpectEqual("trigger id", event.GetTrigger().GetId(), 1);
   ExpectEqual("counters", event.CountersSize(), 2u);

   md::Counter* counter = event.GetCounter(42);
   ExpectEqual("counter 42 found", counter != nullptr, true);
   ExpectEqual("counter 43 found", event.GetCounter(43) != nullptr, true);
   if (!counter)
      return;
   ExpectEqual("T3 delay", counter->GetT3Delay(), 9u);
   ExpectEqual("active area", counter->GetActiveArea(), 5.25);

   md::Module* module = counter->GetModule(2);
   ExpectEqual("module 2 found", module != nullptr, true);
   if (!module)
      return;
   ExpectEqual("LTS", module->GetLTS(), 31337u);
   ExpectEqual("mask", module->GetMask(), 0x8000000000000001ULL);
   ExpectEqual("raw sample at bin 10", module->GetSampleAt(10), 0xABCDEF0123456789ULL);

   md::Channel* channel = module->GetChannel(7);
   ExpectEqual("channel 7 found", channel != nullptr, true);
   if (!channel)
      return;
   ExpectEqual("windows on", channel->GetWindowsOn(), 2u);
   md::Signal& signal = channel->GetSignal();
   ExpectEqual("signal samples", signal.Size(), 2u);
   if (signal.Size() == 2) {
      ExpectEqual("second sample bin", (*(signal.Begin() + 1))->GetTimeBin(), 4u);
      ExpectEqual("second sample value", (*(signal.Begin() + 1))->GetSample(), 200ULL);
   }
}

} // namespace

int event_roundtrip(const char* path)
{
   {
      md::Event event;
      FillEvent(event);
      md::File file(path, md::File::eRecreate);
      ExpectEqual("Write", file.Write(event), 0);
      file.Close();
   }
   md::File file(path, md::File::eRead);
   ExpectEqual("stored events", file.NumberOfEvents(), 1u);
   md::Event event;
   ExpectEqual("first ReadNext", file.ReadNext(event), 0);
   CheckEvent(event);
   ExpectEqual("ReadNext after the last event", file.ReadNext(event), 2);
   return gFailures == 0 ? 0 : 1;
}
