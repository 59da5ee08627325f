// The parallel walk over many files against the single-threaded File, side by side in every iteration:
// each iteration walks the same eight files once with one md::File and ReadNext, and once with
// md::ForEachEvent on N threads. The reported time is the parallel walk's; the counter x_one_thread is
// the ratio of the two walks' times summed over all iterations, the figure to publish.

#include "MdFile.h"
#include "MdParallel.h"
#include "SyntheticEvent.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kFiles = 8;
const int kEventsPerFile = 8;

/// Eight files of reference-sized events (8 counters, 300 raw time bins per module), written on first
/// use and removed when the program ends.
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
      md::bench::FillEvent(event, 8, 300);
      for (int f = 0; f < kFiles; ++f) {
         fNames.push_back("/tmp/bm_parallel." + std::to_string(::getpid()) + "." + std::to_string(f) + ".root");
         md::File file(fNames.back().c_str(), md::File::eRecreate);
         for (int i = 0; i < kEventsPerFile; ++i)
            file.Write(event, false);
      }
   }
   ~ReferenceFiles()
   {
      for (const std::string& name : fNames)
         std::remove(name.c_str());
   }

   std::vector<std::string> fNames;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// The walk as a single-threaded analysis does it today; the number of counters seen, so that nothing
/// of the reading can be optimised away.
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
   // The first walks grow the threads' memory pools; that cost is paid once per program, not per walk.
   WalkOneThread(names);
   WalkInParallel(names, threads);
   double oneThread = 0;
   double parallel = 0;
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(WalkOneThread(names));
      oneThread += Seconds(start);
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(WalkInParallel(names, threads));
      const double seconds = Seconds(start);
      parallel += seconds;
      state.SetIterationTime(seconds);
   }
   state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles * kEventsPerFile / parallel);
   state.counters["x_one_thread"] = oneThread / parallel;
}
BENCHMARK(BM_ForEachEventOverEightFiles)
   ->ArgName("threads")
   ->Arg(1)
   ->Arg(2)
   ->Arg(4)
   ->Arg(8)
   ->UseManualTime()
   ->Unit(benchmark::kMillisecond);
