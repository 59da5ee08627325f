#include "SyntheticEvent.h"

#include <utility>
#include <vector>

namespace md {
namespace bench {

namespace {

void FillChannel(Channel& channel, unsigned int timeBins)
{
   for (unsigned int bin = 0; bin < timeBins; bin += 16)
      channel.GetSignal().AddSample(bin, 1ULL << (channel.GetId() % 64));
   std::vector<char> values(timeBins / 4, 1);
   std::vector<std::pair<unsigned int, Trace<char>>> times;
   times.emplace_back(timeBins / 2, Trace<char>(values.size(), values.data(), 3.125));
   channel.SetTimes(times);
   channel.SetWindowsOn(1);
}

void FillModule(Module& module, unsigned int timeBins)
{
   for (unsigned int bin = 0; bin < timeBins; ++bin)
      module.AddRawSample(bin, 0x0123456789ABCDEFULL ^ bin);
   for (ID ch = 1; ch <= 64; ++ch)
      FillChannel(*module.MakeChannel(ch), timeBins);
   module.SetIntegrator(std::vector<UShort_t>(64, 100));
   module.SetT1(true);
   module.SetLTS(12345);
}

} // namespace

void FillEvent(Event& event, unsigned int counters, unsigned int timeBins)
{
   for (ID c = 1; c <= counters; ++c) {
      Counter* counter = event.MakeCounter(c);
      for (ID m = 1; m <= 4; ++m)
         FillModule(*counter->MakeModule(m), timeBins);
   }
   event.GetTrigger().SetOccupancyLevel(Trigger::eOcc4);
}

} // namespace bench
} // namespace md
