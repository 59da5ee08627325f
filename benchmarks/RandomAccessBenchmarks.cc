// Opening a file of 100,000 small events against a plain TFile::Open of it; Read at every position of it
// against one ReadNext walk, and the memory that the index of positions takes per key.

#include "BenchmarkKit.h"
#include "Datasets.h"
#include "Figures.h"
#include "Publication.h"

#include "MdFile.h"

#include <TFile.h>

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

// Opening and closing again, both ways; ROOT's own start-up work on a first file is done by then.
void OpenAgainstRoot(benchmark::State& state)
{
   const Dataset& data = BigSmallFile();
   const std::string& name = data.Name(0);
   state.SetLabel(data.Describe());
   PairedRounds rounds({{"File", [&] { File file(name.c_str(), File::eRead); }},
                        {"TFile::Open", [&] {
                            std::unique_ptr<TFile> file(TFile::Open(name.c_str(), "read"));
                            file->Close();
                         }}});
   rounds.Run(state);
   rounds.Ratio(state, "open_vs_TFile_Open", "File", "TFile::Open");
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

void RegisterOpening(const Settings& settings)
{
   benchmark::RegisterBenchmark("Open", OpenAgainstRoot)
      ->UseManualTime()
      ->Iterations(settings.fRounds)
      ->Unit(benchmark::kMillisecond);
   Publish({"figures",
            {"opening and closing a file", "`TFile::Open` and `Close`", "{data}"},
            "1 thread",
            "Open",
            "open_vs_TFile_Open"});
}

} // namespace bench
} // namespace md
