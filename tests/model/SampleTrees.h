#ifndef MD_TESTS_SAMPLE_TREES_H
#define MD_TESTS_SAMPLE_TREES_H

// Deterministic event trees for the copy and round-trip tests: building the same seed twice gives two
// equal trees, and different seeds give different values and different numbers of children, so that an
// assignment of one over the other replaces N children with M.

#include "MdCommon/CommonMdEvent.h"

#include <utility>
#include <vector>

namespace md {
namespace test {

/// Puts `standIn` at `slot` for the guard's lifetime, and the original back after: a tree made unsound
/// for one test (a child in two places, a null child) is whole again when the guard goes.
template <typename T>
class SlotSwap {
public:
   SlotSwap(T*& slot, T* standIn) : fSlot(slot), fOriginal(slot) { fSlot = standIn; }
   ~SlotSwap() { fSlot = fOriginal; }
   SlotSwap(const SlotSwap&) = delete;
   SlotSwap& operator=(const SlotSwap&) = delete;

private:
   T*& fSlot;
   T* fOriginal;
};

inline Trace<char> MakeTrace(unsigned seed)
{
   const char values[] = {static_cast<char>(seed), -128, 0, 127, static_cast<char>(-static_cast<int>(seed))};
   Trace<char> trace(sizeof values, values, 25.0 + seed);
   trace.SetStart(1);
   trace.SetStop(3 + seed % 2);
   return trace;
}

inline void FillSignal(Signal& signal, unsigned seed)
{
   signal.SetGPS(1000000000u + seed);
   signal.SetChannel(0x80000000u + seed); // reads back negative through GetChannel
   for (unsigned i = 0; i < 2 + seed; ++i)
      signal.AddSample(i % 2 ? i : 2, 0xFFFF000000000000ULL + 10 * seed + i); // repeated time bins kept
}

inline void FillChannel(Channel& channel, unsigned seed)
{
   FillSignal(channel.GetSignal(), seed);
   channel.SetWindowsOn(2 + seed);
   std::vector<std::pair<unsigned int, Trace<char>>> times;
   for (unsigned i = 0; i < 2 + seed; ++i)
      times.push_back(std::make_pair(100 * i + seed, MakeTrace(seed + i)));
   channel.SetTimes(times);
}

inline void FillModule(Module& module, unsigned seed)
{
   module.SetT1(seed % 2 == 0);
   module.SetLTS(123456u + seed);
   module.SetMask(0x8000000000000001ULL ^ seed);
   module.SetIntegrator(std::vector<UShort_t>{static_cast<UShort_t>(seed), 65535, 7});
   Pos pos;
   pos.X = 1.5 + seed;
   pos.Y = -2;
   pos.Z = 0.25;
   module.SetPosition(pos);
   for (unsigned i = 0; i < 3 + seed; ++i)
      module.AddRawSample(10 + i, 0xABCDEF0000000000ULL + seed * 100 + i);
   for (unsigned i = 0; i < 2 + seed; ++i)
      FillChannel(*module.MakeChannel(i + 1), seed + i);
}

inline void FillCounter(Counter& counter, unsigned seed)
{
   counter.SetT3Delay(4000000000u + seed);
   counter.SetOffset(static_cast<char>(-3 - static_cast<int>(seed)));
   counter.SetWindow(static_cast<unsigned char>(200 + seed));
   counter.SetActiveArea(10.0 + 0.5 * seed);
   counter.SetReconstructedMuons(40 + seed);
   counter.SetCorrectedMuons(42 + seed);
   for (unsigned i = 0; i < 2 + seed % 3; ++i)
      FillModule(*counter.MakeModule(i + 1), seed + i);
}

inline void FillTrigger(Trigger& trigger, unsigned seed)
{
   trigger.SetOccupancyLevel(static_cast<Trigger::OccLevel>(3 + seed));
   trigger.SetT3Sec(-1 - static_cast<int>(seed));
   trigger.SetT3Mic(999999 - static_cast<int>(seed));
   trigger.SetT3Algorithm("#OCC3#Id:" + std::to_string(17 + seed) + "#Counters:2#");
}

inline void FillEvent(Event& event, unsigned seed)
{
   event.SetId(17 + seed);
   event.SetUTCtime(1000000000 + seed); // long before any test runs: a copy must not take the clock
   FillTrigger(event.GetTrigger(), seed);
   for (unsigned i = 0; i < 2 + seed; ++i)
      FillCounter(*event.MakeCounter(10 * (i + 1)), seed + i);
}

} // namespace test
} // namespace md

#endif
