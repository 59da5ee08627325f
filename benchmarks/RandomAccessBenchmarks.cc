// Read at every position of a file of small events against one ReadNext walk over it, and the memory
// that the index of positions takes per key.

#include "BenchmarkKit.h"

#include "MdFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using md::bench::EventSize;
using md::bench::ScratchFile;

void ReadSweepAgainstWalk(benchmark::State& state, unsigned int events)
{
   ScratchFile path("sweep");
   {
      md::Event event;
      md::bench::Fill(event, EventSize::eSmall);
      md::File file(path.c_str(), md::File::eRecreate);
      for (unsigned int i = 0; i < events; ++i)
         file.Write(event);
   }
   {
      // The first look-up builds the index; a key name fits the room taken for it beforehand.
      md::File file(path.c_str(), md::File::eRead);
      std::string name;
      name.reserve(256);
      const std::size_t before = md::bench::HeapInUse();
      file.GetKeyName(1, name);
      const std::size_t after = md::bench::HeapInUse();
      state.counters["index_bytes/key"] = static_cast<double>(after - before) / events;
   }
   const md::bench::Totals totals = md::bench::RunInTurn(state,
                                                         {[&] {
                                                             md::File file(path.c_str(), md::File::eRead);
                                                             md::Event event;
                                                             for (unsigned int n = 1; n <= events; ++n)
                                                                benchmark::DoNotOptimize(file.Read(event, n));
                                                          },
                                                          [&] {
                                                             md::File file(path.c_str(), md::File::eRead);
                                                             md::Event event;
                                                             while (file.ReadNext(event) != md::File::eEnd) {
                                                             }
                                                          }},
                                                         1);
   state.counters["vs_ReadNext_walk"] = totals.Ratio(0, 1);
}

const bool kRegistered = [] {
   md::bench::RegisterReadSweep(10000);
   return true;
}();

} // namespace

void md::bench::RegisterReadSweep(unsigned int events)
{
   benchmark::RegisterBenchmark(("ReadSweep/" + std::to_string(events)).c_str(), ReadSweepAgainstWalk, events)
      ->UseManualTime()
      ->Iterations(2)
      ->Unit(benchmark::kMillisecond);
}
