/*
 * Times three operations in memory: copying an event, looking up a sample by bin, and setting a
 * trigger's algorithm string and asking for its id. Each benchmark creates its objects before the
 * timed loop.
 */
#include "SyntheticEvent.h"

#include <benchmark/benchmark.h>

// The deep copy of a whole event, which every read made before it moved the tree ROOT built instead.
static void BM_EventDeepCopy(benchmark::State& state)
{
   md::Event source;
   md::bench::FillEvent(source, static_cast<unsigned int>(state.range(0)), 256);
   md::Event target;
   for (auto _ : state) {
      target = source;
      benchmark::DoNotOptimize(target.CountersSize());
   }
}
BENCHMARK(BM_EventDeepCopy)->Arg(1)->Arg(4);

static void BM_ModuleSampleLookup(benchmark::State& state)
{
   md::Module module(1);
   for (unsigned int bin = 0; bin < 512; ++bin)
      module.AddRawSample(bin, bin);
   unsigned int bin = 0;
   for (auto _ : state) {
      benchmark::DoNotOptimize(module.GetSampleAt(bin));
      // 97 and 512 share no factor, so all 512 bins come up before one repeats: 0, 97, ... 485,
      // 70.
      bin = (bin + 97) % 512;
   }
}
BENCHMARK(BM_ModuleSampleLookup);

static void BM_TriggerIdFromKeyName(benchmark::State& state)
{
   md::Trigger trigger;
   for (auto _ : state) {
      trigger.SetT3Algorithm("#OCC12#Id:123456#Counters:7#");
      benchmark::DoNotOptimize(trigger.GetId());
   }
}
BENCHMARK(BM_TriggerIdFromKeyName);
