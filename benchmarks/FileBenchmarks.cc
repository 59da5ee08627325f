/*
 * Times writing an event, reading the next one and reading by position, each on a file under /tmp
 * that the benchmark creates and removes itself. The read benchmarks fill theirs beforehand
 * through WriteEvents, which writes one and the same event repeatedly.
 */
#include "MdFile.h"
#include "SyntheticEvent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string BenchFile(const char* stem)
{
   // The process id keeps programs running at the same time off each other's files.
   return "/tmp/" + std::string(stem) + "." + std::to_string(::getpid()) + ".root";
}

void WriteEvents(const std::string& path, int count)
{
   md::File file(path.c_str(), md::File::eRecreate);
   md::Event event;
   md::bench::FillEvent(event, 2, 256);
   for (int i = 0; i < count; ++i)
      file.Write(event, false);
}

} // namespace

static void BM_WriteEvent(benchmark::State& state)
{
   const std::string path = BenchFile("bm_write");
   md::File file(path.c_str(), md::File::eRecreate);
   md::Event event;
   md::bench::FillEvent(event, 2, 256);
   // One File stays open for all iterations, so opening and closing it are not in the figure.
   for (auto _ : state)
      benchmark::DoNotOptimize(file.Write(event, false));
   file.Close();
   std::remove(path.c_str());
}
BENCHMARK(BM_WriteEvent)->Unit(benchmark::kMicrosecond);

static void BM_ReadNextEvent(benchmark::State& state)
{
   const std::string path = BenchFile("bm_readnext");
   WriteEvents(path, 200);
   md::Event event;
   md::File file(path.c_str(), md::File::eRead);
   for (auto _ : state) {
      // The call that returns 2 is itself timed as an iteration; only the reopening is left out of
      // the clock.
      if (file.ReadNext(event) == 2) {
         state.PauseTiming();
         file.Open(path.c_str(), md::File::eRead); // restarts the walk; one more handle on the same file
         state.ResumeTiming();
      }
   }
   file.Close();
   std::remove(path.c_str());
}
BENCHMARK(BM_ReadNextEvent)->Unit(benchmark::kMicrosecond);

// Random access walks the key list from the front every time: its cost grows with the position.
static void BM_ReadByPosition(benchmark::State& state)
{
   const std::string path = BenchFile("bm_read");
   WriteEvents(path, 200);
   md::Event event;
   md::File file(path.c_str(), md::File::eRead);
   const unsigned int position = static_cast<unsigned int>(state.range(0));
   for (auto _ : state)
      benchmark::DoNotOptimize(file.Read(event, position));
   file.Close();
   std::remove(path.c_str());
}
// The first and the last of the 200 positions written, the two ends of the cost.
BENCHMARK(BM_ReadByPosition)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);
