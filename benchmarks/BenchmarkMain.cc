// The benchmark program: every figure of the README's Performance section, against bare ROOT doing the
// same work in the same run (BenchmarkKit.h says how).
//
//   mdevent_benchmarks [--publish] [--cpus LIST] [--rounds N] [--parallel-rounds N] [--long] [--remote]
//                      [Google Benchmark's options: --benchmark_filter=REGEX, --benchmark_list_tests, ...]
//
//   --publish            runs the published figures and prints the README's tables on standard output
//   --cpus LIST          the cores to run on, e.g. 1-8 (default: the first eight after core 0)
//   --rounds N           rounds of the one-thread figures (default 5), --parallel-rounds N of the walks on
//                        many threads (default 3)
//   --long               also the opening of files of 100,000 keys (minutes)
//   --remote             also the walks through an XRootD server (minutes; with --publish, their figures)

#include "BenchmarkKit.h"
#include "Figures.h"
#include "Publication.h"

#include <TROOT.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

/// Takes `flag` out of the arguments; true when it was there.
bool TakeFlag(int& argc, char** argv, const char* flag)
{
   bool found = false;
   int kept = 0;
   for (int i = 0; i < argc; ++i) {
      if (i > 0 && std::strcmp(argv[i], flag) == 0)
         found = true;
      else
         argv[kept++] = argv[i];
   }
   argc = kept;
   return found;
}

/// Takes "NAME VALUE" or "NAME=VALUE" out of the arguments; the value, or `otherwise`.
std::string TakeOption(int& argc, char** argv, const char* name, const std::string& otherwise)
{
   std::string value = otherwise;
   const std::size_t length = std::strlen(name);
   int kept = 0;
   for (int i = 0; i < argc; ++i) {
      if (i > 0 && std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
         value = argv[++i];
      } else if (i > 0 && std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
         value = argv[i] + length + 1;
      } else {
         argv[kept++] = argv[i];
      }
   }
   argc = kept;
   return value;
}

/// The first line of /proc/cpuinfo's `field`, or "" where there is none.
std::string CpuField(const char* field)
{
   std::ifstream info("/proc/cpuinfo");
   for (std::string line; std::getline(info, line);)
      if (line.compare(0, std::strlen(field), field) == 0) {
         const std::size_t colon = line.find(':');
         if (colon != std::string::npos)
            return line.substr(line.find_first_not_of(' ', colon + 1));
      }
   return std::string();
}

std::string FirstLine(const char* path)
{
   std::ifstream file(path);
   std::string line;
   std::getline(file, line);
   return line;
}

std::string Method(const md::bench::Settings& settings)
{
   const std::string cpu = CpuField("model name");
   const std::string cache = FirstLine("/sys/devices/system/cpu/cpu0/cache/index3/size");
   return "Measured by `./dev bench --publish` (the program `mdevent_benchmarks`, built in Release) on " +
          (cpu.empty() ? std::string("this machine") : cpu) + (cache.empty() ? "" : ", " + cache + " of L3 cache") +
          ", ROOT " + gROOT->GetVersion() + ", on cores " + md::bench::Cores::Describe() +
          " (sched_setaffinity: a variant on one thread runs on the first of them alone, one on N threads or "
          "processes on the first N). Each figure is the median, over " +
          std::to_string(settings.fRounds) + " rounds (" + std::to_string(settings.fParallelRounds) +
          " for the walks on many threads), of the ratio of two variants' times in the same round, the "
          "quartiles of those paired ratios in brackets: every round runs each variant of a benchmark once, one "
          "after the other, the first one turning from round to round, after one round that is not counted. "
          "A time ratio is the library's time over bare ROOT's doing the same work (1.00 the same, below 1 "
          "faster); a speed is how many times as fast. The data: files of distinct events (no two alike), "
          "larger in all than the cache, the variants of a round each reading a file of its own.\n";
}

} // namespace

void md::bench::DeclareTables()
{
   DeclareTable("figures", {"operation", "against, the same work in bare ROOT", "data"},
                {"1 thread", "2 threads", "4 threads", "8 threads"});
}

int main(int argc, char** argv)
{
   for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], "--memory-probe=", 15) == 0)
         return md::bench::RunMemoryProbe(argv[i] + 15);

   const bool publish = TakeFlag(argc, argv, "--publish");
   const bool long_ = TakeFlag(argc, argv, "--long");
   const bool remote = TakeFlag(argc, argv, "--remote");
   md::bench::Settings settings;
   const std::string cpus = TakeOption(argc, argv, "--cpus", "");
   try {
      settings.fRounds = std::stoi(TakeOption(argc, argv, "--rounds", std::to_string(settings.fRounds)));
      settings.fParallelRounds =
         std::stoi(TakeOption(argc, argv, "--parallel-rounds", std::to_string(settings.fParallelRounds)));
   } catch (const std::exception&) {
      std::cerr << "mdevent_benchmarks: --rounds and --parallel-rounds take a whole number\n";
      return 2;
   }
   if (settings.fRounds < 1 || settings.fParallelRounds < 1) {
      std::cerr << "mdevent_benchmarks: --rounds and --parallel-rounds take a number from 1\n";
      return 2;
   }
   std::string error;
   if (!md::bench::Cores::Choose(cpus, error)) {
      std::cerr << "mdevent_benchmarks: " << error << "\n";
      return 2;
   }

   md::bench::DeclareTables();
   md::bench::RegisterWriteRead(settings);
   md::bench::RegisterRandomAccess(settings);
   md::bench::RegisterOpening(settings);
   md::bench::RegisterCompression(settings);
   md::bench::RegisterMemory(settings);
   md::bench::RegisterParallel(settings);
   md::bench::RegisterPrograms(settings);
   if (long_)
      md::bench::RegisterLongOpening(settings);
   if (remote)
      md::bench::RegisterRemoteWalks(settings);

   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 2;
   benchmark::AddCustomContext("ROOT", gROOT->GetVersion());
   benchmark::AddCustomContext("cores", md::bench::Cores::Describe());
   benchmark::AddCustomContext("rounds", std::to_string(settings.fRounds) + ", on many threads " +
                                            std::to_string(settings.fParallelRounds));
   md::bench::WarmUp();
   if (publish) {
      md::bench::PublicationReporter reporter(Method(settings));
      benchmark::RunSpecifiedBenchmarks(&reporter, md::bench::PublishedFilter());
   } else {
      benchmark::RunSpecifiedBenchmarks();
   }
   benchmark::Shutdown();
   return 0;
}
