// The parallel walk over eight files against one md::File over the same files, timed in turn in the same
// iterations. The reported time is the parallel walk's; x_one_thread is the one File's time over it:
// how many times as fast as one thread the walk on N threads reads.

#include "BenchmarkKit.h"
#include "MdFile.h"
#include "MdParallel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kFiles = 8;
const int kEventsPerFile = 16;

/// Eight files of reference events, written on first use and removed when the program ends.
class ReferenceFiles {
public:
   static const std::vector<std::string>& Names()
   {
      static const ReferenceFiles files;
      return files.fNames;
   }

private:
   ReferenceFiles()
   {
      md::Event event;
      md::bench::Fill(event, md::bench::EventSize::eReference);
      for (int f = 0; f < kFiles; ++f) {
         fFiles.emplace_back(new md::bench::ScratchFile("parallel"));
         fNames.emplace_back(fFiles.back()->c_str());
         md::File file(fFiles.back()->c_str(), md::File::eRecreate);
         for (int i = 0; i < kEventsPerFile; ++i)
            file.Write(event, false);
      }
   }

   std::vector<std::unique_ptr<md::bench::ScratchFile>> fFiles;
   std::vector<std::string> fNames;
};

/// The walk as a single-threaded analysis does it; the counters seen, so that no reading is optimised away.
unsigned long WalkOneThread(const std::vector<std::string>& names)
{
   md::File file(names);
   md::Event event;
   unsigned long counters = 0;
   for (int result; (result = file.ReadNext(event)) != md::File::eEnd;)
      if (result == md::File::eOk)
         counters += event.CountersSize();
   return counters;
}

unsigned long WalkInParallel(const std::vector<std::string>& names, unsigned int threads)
{
   std::atomic<unsigned long> counters{0};
   md::ForEachEvent(names, threads, [&counters](md::Event& event, std::size_t, unsigned int, unsigned int) {
      counters.fetch_add(event.CountersSize(), std::memory_order_relaxed);
   });
   return counters;
}

} // namespace

static void BM_ForEachEventOverEightFiles(benchmark::State& state)
{
   const std::vector<std::string>& names = ReferenceFiles::Names();
   const unsigned int threads = static_cast<unsigned int>(state.range(0));
   // One untimed round: the first walk on new threads grows their memory pools.
   const md::bench::Totals totals =
      md::bench::RunInTurn(state,
                           {[&] { benchmark::DoNotOptimize(WalkInParallel(names, threads)); },
                            [&] { benchmark::DoNotOptimize(WalkOneThread(names)); }},
                           1);
   state.counters["x_one_thread"] = totals.Ratio(1, 0);
}
BENCHMARK(BM_ForEachEventOverEightFiles)
   ->ArgName("threads")
   ->Arg(1)
   ->Arg(2)
   ->Arg(4)
   ->Arg(8)
   ->UseManualTime()
   ->Unit(benchmark::kMillisecond);
