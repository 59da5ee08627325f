// Read at every position of a file of 100,000 small events against one ReadNext walk over it, and the
// memory that the index of positions takes per key.

#include "BenchmarkKit.h"
#include "Datasets.h"
#include "Figures.h"
#include "Publication.h"

#include "MdFile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace md {
namespace bench {

namespace {

void ReadSweepAgainstWalk(benchmark::State& state)
{
   const Dataset& data = BigSmallFile();
   const std::string& name = data.Name(0);
   state.SetLabel(data.Describe());
   {
      // The first look-up builds the index; a key name fits the room taken for it beforehand.
      File file(name.c_str(), File::eRead);
      std::string key;
      key.reserve(256);
      const std::size_t before = HeapInUse();
      file.GetKeyName(1, key);
      const std::size_t after = HeapInUse();
      state.counters["index_bytes/key"] = static_cast<double>(after - before) / static_cast<double>(data.Events());
   }
   File sweep, walk;
   Event event;
   PairedRounds rounds({{"Read",
                         [&] {
                            for (unsigned int n = 1; n <= data.EventsPerFile(); ++n)
                               benchmark::DoNotOptimize(sweep.Read(event, n));
                         },
                         [&] { sweep = File(name.c_str(), File::eRead); }},
                        {"ReadNext",
                         [&] {
                            while (walk.ReadNext(event) != File::eEnd) {
                            }
                         },
                         [&] { walk = File(name.c_str(), File::eRead); }}});
   rounds.Run(state);
   rounds.Ratio(state, "Read_vs_ReadNext", "Read", "ReadNext");
}

} // namespace

void RegisterRandomAccess(const Settings& settings)
{
   benchmark::RegisterBenchmark("ReadSweep", ReadSweepAgainstWalk)
      ->UseManualTime()
      ->Iterations(settings.fRounds)
      ->Unit(benchmark::kMillisecond);
   Publish({"figures",
            {"`Read` at every position, in order", "one `ReadNext` walk of the same file", "{data}"},
            "1 thread",
            "ReadSweep",
            "Read_vs_ReadNext"});
   Publish({"figures",
            {"the index of positions, bytes per key", "", "{data}"},
            "1 thread",
            "ReadSweep",
            "index_bytes/key",
            1,
            false});
}

} // namespace bench
} // namespace md
