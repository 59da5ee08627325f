// md-campaign-writer: the campaign's files that md-acquire does not make.
//
//   md-campaign-writer [--small] [--kill] EVENTS SEED FILE
//
// writes EVENTS events to FILE: md-acquire's synthetic events, or with --small events of a trigger and
// at most one counter, short enough that ROOT stores them without compression. With --kill the writer
// dies by SIGKILL after the last write, as an acquisition does when it is killed, so that FILE is left
// without its key list and class descriptions.

#include "EventSynthesizer.h"
#include "MdFile.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace {

struct Options {
   bool fSmall = false;
   bool fKill = false;
   unsigned long fEvents = 0;
   std::uint64_t fSeed = 0;
   std::string fFile;
};

bool Parse(int argc, char** argv, Options& options)
{
   int operand = 0;
   for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--small")
         options.fSmall = true;
      else if (arg == "--kill")
         options.fKill = true;
      else if (operand == 0 && ++operand)
         options.fEvents = std::strtoul(arg.c_str(), nullptr, 10);
      else if (operand == 1 && ++operand)
         options.fSeed = std::strtoull(arg.c_str(), nullptr, 10);
      else if (operand == 2 && ++operand)
         options.fFile = arg;
      else
         return false;
   }
   return operand == 3;
}

/// Below ROOT's threshold for compressing a key (256 bytes of object data).
void FillSmall(md::Event& event, std::mt19937_64& random)
{
   event.SetUTCtime(1420070400 + static_cast<long>(random() % 100000000));
   if (random() % 2) {
      md::Counter* counter = event.MakeCounter(1761 + static_cast<md::ID>(random() % 12));
      counter->SetT3Delay(static_cast<unsigned int>(random() % 4000));
      counter->SetWindow(static_cast<unsigned char>(1 + random() % 8));
      counter->SetReconstructedMuons(static_cast<unsigned int>(random() % 40));
   }
   md::Trigger& trigger = event.GetTrigger();
   if (random() % 2) {
      trigger.SetOccupancyLevel(static_cast<md::Trigger::OccLevel>(1 + random() % 64));
   } else {
      trigger.SetType(md::Trigger::eT3);
      trigger.SetT3Sec(static_cast<int>(random() % 2000000000));
      trigger.SetT3Mic(static_cast<int>(random() % 1000000));
   }
}

} // namespace

int main(int argc, char** argv)
{
   Options options;
   if (!Parse(argc, argv, options)) {
      std::cerr << "usage: md-campaign-writer [--small] [--kill] EVENTS SEED FILE" << std::endl;
      return 2;
   }
   md::File file(options.fFile.c_str(), md::File::eRecreate);
   EventSynthesizer synthesizer(options.fSeed);
   std::mt19937_64 random(options.fSeed);
   for (unsigned long i = 0; i < options.fEvents; ++i) {
      md::Event event;
      if (options.fSmall)
         FillSmall(event, random);
      else
         synthesizer.Fill(event);
      if (file.Write(event) != md::File::eOk) {
         std::cerr << "md-campaign-writer: writing event " << i + 1 << " failed" << std::endl;
         return 1;
      }
   }
   if (options.fKill)
      std::raise(SIGKILL);
   file.Close();
   return 0;
}
