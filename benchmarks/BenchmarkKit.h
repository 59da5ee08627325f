#ifndef MD_BENCHMARKS_BENCHMARK_KIT_H
#define MD_BENCHMARKS_BENCHMARK_KIT_H

// What the benchmarks share: the two event sizes, scratch files, the cores the program runs on, and the
// method of every figure (PairedRounds). A figure is a ratio of two variants that did the same work in
// the same rounds, so that the machine's load and clock weigh on both alike.

#include "MdCommon/CommonMdEvent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace bench {

/// The two events the figures are measured on (SyntheticEvent.h).
enum class EventSize { eReference, eSmall };

const char* SizeName(EventSize size);
/// Fills an empty event with the event of that size made from `seed`: events of different seeds hold
/// different samples, so that no two of a data set share their bytes.
void Fill(Event& event, EventSize size, std::uint64_t seed = 0);

/// A file name in the temporary folder ($TMPDIR, else /tmp), unique to the process; the file is removed
/// with the guard.
class ScratchFile {
public:
   explicit ScratchFile(const std::string& stem);
   ~ScratchFile();
   ScratchFile(const ScratchFile&) = delete;
   ScratchFile& operator=(const ScratchFile&) = delete;

   const char* c_str() const { return fPath.c_str(); }
   const std::string& Path() const { return fPath; }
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

/// The cores the program runs on, chosen once before any thread starts: the whole process is bound to
/// them (sched_setaffinity), so that neither its threads nor its child processes leave them.
class Cores {
public:
   /// Binds the process to the cores of `list` ("1-8", "0,2,4-6"), or, with an empty list, to the first
   /// eight cores it may use after core 0 (which takes most of the machine's interrupts), or all of them
   /// when there are fewer. False, with `error` set, when the list is not one of the usable cores.
   static bool Choose(const std::string& list, std::string& error);
   /// The chosen cores, in increasing order.
   static const std::vector<int>& Chosen();
   /// The chosen cores as a list, "1-8".
   static std::string Describe();
};

/// Binds the calling thread to the first `count` chosen cores while the guard lives, and threads that it
/// starts meanwhile with it: one core for a one-thread variant, N for a variant on N threads or processes.
class PinnedTo {
public:
   explicit PinnedTo(unsigned int count);
   ~PinnedTo();
   PinnedTo(const PinnedTo&) = delete;
   PinnedTo& operator=(const PinnedTo&) = delete;
};

/// One way of doing a figure's work: the library's, or bare ROOT's doing the same.
struct Variant {
   Variant(std::string name, std::function<void()> work, std::function<void()> prepare = std::function<void()>(),
           unsigned int cores = 1)
      : fName(std::move(name)), fWork(std::move(work)), fPrepare(std::move(prepare)), fCores(cores)
   {
   }

   std::string fName;
   std::function<void()> fWork;    ///< timed
   std::function<void()> fPrepare; ///< untimed, before every run of fWork; may be empty
   unsigned int fCores;            ///< cores the work runs on (PinnedTo)
};

/// The method of every figure. Each round runs every variant once, one after the other, the first of
/// them turning from one round to the next; a figure is the median over the rounds of the ratio of two
/// variants' times in the same round (a paired ratio), so that a slow spell of the machine weighs on both
/// sides of a ratio alike. One round is one iteration of the benchmark, and the time the benchmark shows
/// for it is the first variant's.
class PairedRounds {
public:
   /// `beforeRound`, when given, runs untimed before every round with the round's number, warm-up
   /// rounds included, from 0.
   explicit PairedRounds(std::vector<Variant> variants,
                         std::function<void(std::size_t round)> beforeRound = std::function<void(std::size_t)>());

   /// `warmUp` untimed rounds first (they fill ROOT's, the allocator's and the page cache's stores), then
   /// one round per iteration of `state`.
   void Run(benchmark::State& state, int warmUp = 1);

   /// The median over the rounds of variant `a`'s seconds over variant `b`'s, as the counter `name`, and
   /// the lower and upper quartiles of those ratios as `name` followed by "_q1" and "_q3".
   void Ratio(benchmark::State& state, const std::string& name, const std::string& a, const std::string& b) const;
   /// The same ratio the other way round: how many times as fast `a` is as `b`.
   void Speed(benchmark::State& state, const std::string& name, const std::string& a, const std::string& b) const
   {
      Ratio(state, name, b, a);
   }

   /// Paired ratios, one per round, of variant `a`'s seconds over variant `b`'s.
   std::vector<double> Ratios(const std::string& a, const std::string& b) const;
   /// Variant `name`'s median seconds.
   double MedianSeconds(const std::string& name) const;

private:
   std::size_t Index(const std::string& name) const;
   std::vector<double> RunRound(std::size_t round);

   std::vector<Variant> fVariants;
   std::function<void(std::size_t)> fBeforeRound;
   std::vector<std::vector<double>> fSeconds; ///< per round, per variant
};

/// The median and the quartiles of `values` (not empty).
struct Spread {
   double fMedian, fLow, fHigh;
};
Spread SpreadOf(std::vector<double> values);

/// Heap bytes in use by the process, from the C library's own accounting.
std::size_t HeapInUse();

/// Writes and reads events of both sizes once: the first ROOT write of a process builds the class
/// descriptions and costs about 0.3 s, which belongs to no benchmark.
void WarmUp();

/// Bytes as megabytes (10^6 bytes) for a table: "203 MB", "9.3 MB", "0.93 MB".
std::string Megabytes(double bytes);
/// A count with thousands separators: "100,000".
std::string Count(unsigned long long count);

/// Registers the walks through an XRootD server (RemoteBenchmarks.cc), which take minutes.
void RegisterRemoteWalks();
/// Registers the opening of files of 100,000 keys.
void RegisterLongOpening();

} // namespace bench
} // namespace md

#endif
