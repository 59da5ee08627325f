#ifndef MD_BENCHMARKS_BENCHMARK_KIT_H
#define MD_BENCHMARKS_BENCHMARK_KIT_H

// What the file benchmarks share: the two event sizes, scratch files, and timing of contenders side by
// side. Every figure published is a ratio of two contenders timed in the same iterations, so that the
// machine's load and frequency weigh on both alike.

#include "MdCommon/CommonMdEvent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace bench {

/// The two events the figures are measured on (SyntheticEvent.h).
enum class EventSize { eReference, eSmall };

const char* SizeName(EventSize size);
void Fill(Event& event, EventSize size);

/// A file name in the temporary folder, unique to the process; the file is removed with the guard.
class ScratchFile {
public:
   explicit ScratchFile(const std::string& stem);
   ~ScratchFile();
   ScratchFile(const ScratchFile&) = delete;
   ScratchFile& operator=(const ScratchFile&) = delete;

   const char* c_str() const { return fPath.c_str(); }
   /// Bytes on disk, 0 when there is no file.
   long long Size() const;

private:
   std::string fPath;
};

/// Seconds that `work` takes.
template <typename Work>
double Seconds(Work&& work)
{
   const auto start = std::chrono::steady_clock::now();
   std::forward<Work>(work)();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Runs every contender once, from contender `first` on and round to the one before it, so that no
/// contender always runs on what another left warm; each one's seconds, in the contenders' order.
std::vector<double> TimeInTurn(const std::vector<std::function<void()>>& contenders, std::size_t first);

/// Seconds summed per contender over the iterations of a benchmark.
class Totals {
public:
   explicit Totals(std::size_t contenders) : fSeconds(contenders, 0.0) {}
   void Add(const std::vector<double>& seconds);
   /// Contender `a`'s total over contender `b`'s.
   double Ratio(std::size_t a, std::size_t b) const { return fSeconds[a] / fSeconds[b]; }

private:
   std::vector<double> fSeconds;
};

/// Runs the contenders in turn through the benchmark's iterations, after `warmUp` untimed rounds that
/// fill ROOT's and the allocator's caches; `beforeEach` runs untimed before every round. The time
/// reported for an iteration is the first contender's.
Totals RunInTurn(
   benchmark::State& state, const std::vector<std::function<void()>>& contenders, int warmUp = 3,
   const std::function<void()>& beforeEach = [] {});

/// Heap bytes in use by the process, from the C library's own accounting.
std::size_t HeapInUse();

/// Writes and reads events of both sizes once: the first ROOT write of a process builds the class
/// descriptions and costs about 0.3 s, which belongs to no benchmark.
void WarmUp();

/// Registers the sweep of Read over every position of a file of `events` small events.
void RegisterReadSweep(unsigned int events);

/// Registers the walks through an XRootD server (RemoteBenchmarks.cc), which take minutes.
void RegisterRemoteWalks();
/// Registers the opening of files of 100,000 keys.
void RegisterLongOpening();

} // namespace bench
} // namespace md

#endif
