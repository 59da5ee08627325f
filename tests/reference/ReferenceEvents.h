#ifndef MD_TESTS_REFERENCE_EVENTS_H
#define MD_TESTS_REFERENCE_EVENTS_H

// The events of the reference files, in the order they are written: built by the writer of the files
// and again by the tests that read them, which compare what they read with these trees.
//
// Changing anything here changes what the reference files should hold: regenerate them
// (./dev references) in the same commit, and say why.

#include "MdCommon/CommonMdEvent.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace reference {

/// The time stamp of an event depends on the local zone (mktime, ctime): the files were written with
/// the zone set to UTC, and whoever rebuilds their events must do the same.
inline void UseUtc()
{
   setenv("TZ", "UTC", 1);
   tzset();
}

const unsigned int kAllOnes32 = std::numeric_limits<unsigned int>::max();
const ULong64_t kAllOnes64 = std::numeric_limits<ULong64_t>::max();
const ULong64_t kTopBit64 = 0x8000000000000000ULL;
const Trace<char>::SizeType kLargestSize = std::numeric_limits<Trace<char>::SizeType>::max();
const double kDenormal = std::numeric_limits<double>::denorm_min();

inline Trace<char> MakeTrace(std::vector<char> values, double binning, Trace<char>::SizeType start,
                             Trace<char>::SizeType stop)
{
   Trace<char> trace(values.size(), values.data(), binning);
   trace.SetStart(start);
   trace.SetStop(stop);
   return trace;
}

/// Every member at every level away from its default value.
inline void FillFull(Event& event)
{
   event.SetUTCtime(1700000000);
   Trigger& trigger = event.GetTrigger();
   trigger.SetOccupancyLevel(Trigger::eOcc42);
   trigger.SetT3Sec(1234567);
   trigger.SetT3Mic(891011);
   trigger.SetT3Algorithm("stored T3 algorithm #Id:99#Counters:0#"); // replaced by the key name on reading
   trigger.SetId(77);

   for (ID counterId : {11u, 12u}) {
      Counter* counter = event.MakeCounter(counterId);
      counter->SetT3Delay(250 + counterId);
      counter->SetOffset(static_cast<char>(-5 - static_cast<int>(counterId)));
      counter->SetWindow(200);
      counter->SetActiveArea(12.5 + counterId);
      counter->SetReconstructedMuons(7 + counterId);
      counter->SetCorrectedMuons(9 + counterId);
      for (ID moduleId = 1; moduleId <= counterId - 9; ++moduleId) {
         Module* module = counter->MakeModule(moduleId);
         module->AddRawSample(0, 0x0123456789ABCDEFULL + moduleId);
         module->AddRawSample(5, 42);
         module->AddRawSample(5, 43); // a repeated time bin is kept, in order
         module->SetT1(true);
         module->SetIntegrator({1, 2, static_cast<UShort_t>(300 + moduleId)});
         module->SetLTS(123456789 + moduleId);
         module->SetMask(0xF0F0F0F0F0F0F0F0ULL ^ moduleId);
         Pos pos;
         pos.X = 1.5 * moduleId;
         pos.Y = -2.25;
         pos.Z = 1e3;
         module->SetPosition(pos);
         for (ID channelId : {17u, 64u}) {
            Channel* channel = module->MakeChannel(channelId);
            Signal& signal = channel->GetSignal();
            signal.SetGPS(1700000001 + channelId);
            signal.SetChannel(channelId / 8);
            signal.AddSample(1, 100 + channelId);
            signal.AddSample(2, 200 + channelId);
            channel->SetWindowsOn(3 + channelId);
            channel->SetTimes({{10 + channelId, MakeTrace({1, 2, 3}, 25.0, 1, 2)},
                               {20 + channelId, MakeTrace({9, 9, 9, 9}, 0.5, 0, 4)}});
         }
      }
   }
}

/// Extreme values where there are values, nothing where there are lists.
inline void FillEdge(Event& event)
{
   event.SetUTCtime(-1); // all bits set
   Trigger& trigger = event.GetTrigger();
   trigger.SetOccupancyLevel(Trigger::eOcc64);
   trigger.SetType(Trigger::eT3); // the level stays
   trigger.SetT3Sec(-1);
   trigger.SetT3Mic(-1);
   trigger.SetId(kAllOnes32);

   Counter* counter = event.MakeCounter(kAllOnes32);
   counter->SetT3Delay(kAllOnes32);
   counter->SetOffset(static_cast<char>(-128));
   counter->SetWindow(255);
   counter->SetActiveArea(std::numeric_limits<double>::quiet_NaN());
   counter->SetReconstructedMuons(kAllOnes32);
   counter->SetCorrectedMuons(kAllOnes32);

   Module* module = counter->MakeModule(kAllOnes32);
   module->AddRawSample(kAllOnes32, kAllOnes64);
   module->AddRawSample(0, kTopBit64);
   module->SetT1(true);
   module->SetIntegrator({65535, 0x8000});
   module->SetLTS(kAllOnes32);
   module->SetMask(kAllOnes64);
   Pos pos;
   pos.X = std::numeric_limits<double>::infinity();
   pos.Y = -std::numeric_limits<double>::infinity();
   pos.Z = -0.0;
   module->SetPosition(pos);

   Channel* channel = module->MakeChannel(kAllOnes32);
   channel->GetSignal().SetGPS(0);
   channel->GetSignal().SetChannel(0x80000000u); // reads back as a negative number
   channel->GetSignal().AddSample(kAllOnes32, kTopBit64 | 1);
   channel->SetWindowsOn(kAllOnes32);
   channel->SetTimes({{kAllOnes32, MakeTrace({-128, 127, -1, 0}, kDenormal, kLargestSize, kLargestSize)},
                      {0, MakeTrace({}, -0.0, 0, 0)}});

   module->MakeChannel(0); // a channel with no samples and no traces
   counter->MakeModule(0); // a module with no samples, no channels and no integrator values
   event.MakeCounter(0);   // a counter with no modules
}

/// An event with no counters and a default trigger.
inline void FillBare(Event& event)
{
   event.SetUTCtime(0);
}

/// The reference events in the order of the files.
inline std::vector<Event> Events()
{
   std::vector<Event> events(3);
   FillFull(events[0]);
   FillEdge(events[1]);
   FillBare(events[2]);
   return events;
}

/// The key names under which Events() are stored, in order: positions 1, 2, 3.
inline std::vector<std::string> KeyNames()
{
   return {"#OCC42#Id:1#Counters:2#", "#T3#Id:2#Counters:2#", "##Id:3#Counters:0#"};
}

} // namespace reference
} // namespace md

#endif
