// The benchmark program: Google Benchmark's own options, --long for the figures that take minutes, and
// --remote for the walks through an XRootD server (minutes too).
//
//   mdevent_benchmarks [--long] [--remote] [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...

#include "BenchmarkKit.h"

#include <TROOT.h>

#include <benchmark/benchmark.h>

#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
   const bool long_ = TakeFlag(argc, argv, "--long");
   const bool remote = TakeFlag(argc, argv, "--remote");
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
   if (long_) {
      md::bench::RegisterReadSweep(100000); // about a minute
      md::bench::RegisterLongOpening();
   }
   if (remote)
      md::bench::RegisterRemoteWalks();
   benchmark::AddCustomContext("ROOT", gROOT->GetVersion());
   md::bench::WarmUp();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
