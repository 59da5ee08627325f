/*
 * Times variants of the same work side by side on fixed cores and reduces the times to paired
 * ratios with quartiles. Cores::Choose has to succeed first, because it stores the core list from
 * which each PinnedTo guard takes its share. PairedRounds::Run then pins, prepares and times every
 * variant in each round and appends one row of seconds per counted round. The ratio and median
 * methods read those rows, so they belong after Run. Scratch files, the warm-up and the number
 * formatting support the benchmarks around this.
 */
#include "BenchmarkKit.h"

#include "MdFile.h"
#include "SyntheticEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace md {
namespace bench {

const char* SizeName(EventSize size)
{
   return size == EventSize::eReference ? "reference" : "small";
}

void Fill(Event& event, EventSize size, std::uint64_t seed)
{
   if (size == EventSize::eReference)
      FillReferenceEvent(event, seed);
   else
      FillSmallEvent(event, seed);
}

namespace {

std::string TempFolder()
{
   const char* dir = std::getenv("TMPDIR");
   // An empty TMPDIR counts as unset.
   return dir && *dir ? dir : "/tmp";
}

} // namespace

ScratchFile::ScratchFile(const std::string& stem)
{
   static unsigned int count = 0;
   // The process id separates concurrent programs and the counter separates files within one, so
   // two guards with the same stem get names ending in, say, .1.root and .2.root.
   fPath =
      TempFolder() + "/mdbench-" + stem + "." + std::to_string(::getpid()) + "." + std::to_string(++count) + ".root";
   // A file left by an earlier process with the same id would otherwise make Size() nonzero before
   // anything is written.
   std::remove(fPath.c_str());
}

ScratchFile::~ScratchFile()
{
   std::remove(fPath.c_str());
}

long long ScratchFile::Size() const
{
   struct stat info;
   return ::stat(fPath.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// ---- Cores ----

namespace {

std::vector<int>& ChosenCores()
{
   static std::vector<int> cores;
   return cores;
}

std::vector<int> UsableCores()
{
   cpu_set_t set;
   CPU_ZERO(&set);
   std::vector<int> cores;
   // On failure the empty list makes Choose fail too, whether or not the caller named cores.
   if (::sched_getaffinity(0, sizeof(set), &set) != 0)
      return cores;
   // Counting upwards leaves the list sorted, which the binary search in Choose relies on.
   for (int core = 0; core < CPU_SETSIZE; ++core)
      if (CPU_ISSET(core, &set))
         cores.push_back(core);
   return cores;
}

/// "1-8,10" as cores; throws std::invalid_argument on anything else.
std::vector<int> ParseCores(const std::string& list)
{
   std::vector<int> cores;
   std::istringstream parts(list);
   for (std::string part; std::getline(parts, part, ',');) {
      const std::size_t dash = part.find('-');
      const int first = std::stoi(part.substr(0, dash));
      // A part without a dash is a range of one: "10" gives 10 to 10, while "4-6" gives 4, 5 and
      // 6.
      const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
      if (first < 0 || last < first)
         throw std::invalid_argument(part);
      for (int core = first; core <= last; ++core)
         cores.push_back(core);
   }
   std::sort(cores.begin(), cores.end());
   // Overlapping parts such as "1-3,2" must yield 1, 2, 3: PinnedTo counts entries, so a repeated
   // core would leave a variant with fewer cores than it asked for. unique drops only neighbours,
   // hence the sort before it.
   cores.erase(std::unique(cores.begin(), cores.end()), cores.end());
   return cores;
}

bool Bind(const std::vector<int>& cores)
{
   cpu_set_t set;
   CPU_ZERO(&set);
   for (int core : cores)
      CPU_SET(core, &set);
   // Process id 0 means the calling thread; threads and child processes created afterwards inherit
   // its mask, but those already running keep theirs.
   return ::sched_setaffinity(0, sizeof(set), &set) == 0;
}

} // namespace

bool Cores::Choose(const std::string& list, std::string& error)
{
   // Read before binding, since binding narrows what this call reports.
   const std::vector<int> usable = UsableCores();
   std::vector<int> cores;
   if (list.empty()) {
      cores = usable;
      // With cores 0-15 usable, core 0 goes and 1-8 remain; with exactly eight usable, core 0
      // stays so that the count does not fall to seven.
      if (cores.size() > 8 && cores.front() == 0)
         cores.erase(cores.begin());
      if (cores.size() > 8)
         cores.resize(8);
   } else {
      try {
         cores = ParseCores(list);
      } catch (const std::exception&) {
         error = "--cpus " + list + ": not a list of cores such as 1-8 or 0,2,4-6";
         return false;
      }
      for (int core : cores)
         if (!std::binary_search(usable.begin(), usable.end(), core)) {
            error = "--cpus " + list + ": core " + std::to_string(core) + " is not one this process may use";
            return false;
         }
   }
   if (cores.empty() || !Bind(cores)) {
      error = "cannot bind the process to cores " + list;
      return false;
   }
   // Stored only once the binding has worked, so a failed call leaves the earlier choice in place.
   ChosenCores() = cores;
   return true;
}

const std::vector<int>& Cores::Chosen()
{
   return ChosenCores();
}

std::string Cores::Describe()
{
   const std::vector<int>& cores = Chosen();
   std::string text;
   // Each pass takes one run of consecutive cores, from i to j: 1, 2, 3, 5 becomes "1-3" and then
   // "5".
   for (std::size_t i = 0; i < cores.size();) {
      std::size_t j = i;
      while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1)
         ++j;
      if (!text.empty())
         text += ',';
      text += std::to_string(cores[i]);
      if (j > i)
         text += '-' + std::to_string(cores[j]);
      i = j + 1;
   }
   return text;
}

PinnedTo::PinnedTo(unsigned int count)
{
   const std::vector<int>& cores = Cores::Chosen();
   // Throwing before Bind leaves the thread's cores unchanged, which matters because the
   // destructor does not run after a failed constructor.
   if (count > cores.size())
      throw std::invalid_argument("a variant on " + std::to_string(count) + " cores, with " +
                                  std::to_string(cores.size()) + " chosen (--cpus)");
   Bind(std::vector<int>(cores.begin(), cores.begin() + count));
}

PinnedTo::~PinnedTo()
{
   // Goes back to the full chosen set, not to the mask before the guard, so the end of a nested
   // guard would also lift the outer one's limit.
   Bind(Cores::Chosen());
}

// ---- The method ----

PairedRounds::PairedRounds(std::vector<Variant> variants, std::function<void(std::size_t)> beforeRound)
   : fVariants(std::move(variants)), fBeforeRound(std::move(beforeRound)), fSeconds()
{
}

std::vector<double> PairedRounds::RunRound(std::size_t round)
{
   if (fBeforeRound)
      fBeforeRound(round);
   // With three variants, round 4 starts at index 1 and runs 1, 2, 0.
   const std::size_t first = round % fVariants.size();
   std::vector<double> seconds(fVariants.size(), 0.0);
   for (std::size_t i = 0; i < fVariants.size(); ++i) {
      const Variant& variant = fVariants[(first + i) % fVariants.size()];
      // Pinned before fPrepare, so threads started there inherit the variant's cores as well.
      const PinnedTo pinned(variant.fCores);
      if (variant.fPrepare)
         variant.fPrepare();
      // Stored under the variant's own index rather than its turn, so that columns mean the same
      // in every round.
      seconds[(first + i) % fVariants.size()] = Seconds(variant.fWork);
   }
   return seconds;
}

void PairedRounds::Run(benchmark::State& state, int warmUp)
{
   std::size_t round = 0; // state.iterations() stays 0 inside the loop
   // Warm-up times are dropped, but the round number runs on: after one warm-up the first counted
   // round is 1 and starts with the second variant.
   for (; round < static_cast<std::size_t>(std::max(warmUp, 0)); ++round)
      RunRound(round);
   for (auto _ : state) {
      fSeconds.push_back(RunRound(round++));
      // Google Benchmark uses this time only for benchmarks registered with UseManualTime().
      state.SetIterationTime(fSeconds.back()[0]);
   }
}

std::size_t PairedRounds::Index(const std::string& name) const
{
   for (std::size_t i = 0; i < fVariants.size(); ++i)
      if (fVariants[i].fName == name)
         return i;
   throw std::invalid_argument("no variant named " + name);
}

std::vector<double> PairedRounds::Ratios(const std::string& a, const std::string& b) const
{
   const std::size_t i = Index(a), j = Index(b);
   std::vector<double> ratios;
   for (const std::vector<double>& round : fSeconds)
      ratios.push_back(round[i] / round[j]);
   return ratios;
}

double PairedRounds::MedianSeconds(const std::string& name) const
{
   const std::size_t i = Index(name);
   std::vector<double> seconds;
   for (const std::vector<double>& round : fSeconds)
      seconds.push_back(round[i]);
   // SpreadOf needs at least one value, so no counted rounds gives 0.
   return seconds.empty() ? 0.0 : SpreadOf(seconds).fMedian;
}

void PairedRounds::Ratio(benchmark::State& state, const std::string& name, const std::string& a,
                         const std::string& b) const
{
   const std::vector<double> ratios = Ratios(a, b);
   if (ratios.empty())
      return;
   const Spread spread = SpreadOf(ratios);
   state.counters[name] = spread.fMedian;
   state.counters[name + "_q1"] = spread.fLow;
   state.counters[name + "_q3"] = spread.fHigh;
}

namespace {

/// The value at fraction `at` of the sorted `values`, between neighbours where it falls between them.
double Quantile(const std::vector<double>& sorted, double at)
{
   // For 1, 2, 3, 4 at 0.25 the place is 0.75, three quarters of the way from the first value to
   // the second: 1.75.
   const double place = at * static_cast<double>(sorted.size() - 1);
   const std::size_t below = static_cast<std::size_t>(std::floor(place));
   // Keeps the upper neighbour inside the list when there is a single value or `at` is 1.
   const std::size_t above = std::min(below + 1, sorted.size() - 1);
   return sorted[below] + (place - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

} // namespace

Spread SpreadOf(std::vector<double> values)
{
   std::sort(values.begin(), values.end());
   // The order follows Spread's fields: median, lower quartile, upper quartile.
   return {Quantile(values, 0.5), Quantile(values, 0.25), Quantile(values, 0.75)};
}

// ---- Odds and ends ----

std::size_t HeapInUse()
{
   // Large blocks are mapped on their own and counted apart from the arenas.
   const struct mallinfo2 heap = ::mallinfo2();
   return heap.uordblks + heap.hblkhd;
}

void WarmUp()
{
   for (EventSize size : {EventSize::eReference, EventSize::eSmall}) {
      ScratchFile path("warm-up");
      Event event;
      Fill(event, size);
      {
         // The inner scope destroys the writing File before the same path is opened for reading.
         File file(path.c_str(), File::eRecreate);
         for (int i = 0; i < 3; ++i)
            file.Write(event);
      }
      File file(path.c_str(), File::eRead);
      while (file.ReadNext(event) != File::eEnd) {
      }
   }
}

std::string Megabytes(double bytes)
{
   const double megabytes = bytes / 1e6;
   char text[32];
   std::snprintf(text, sizeof(text), megabytes >= 10 ? "%.0f MB" : megabytes >= 1 ? "%.1f MB" : "%.2f MB", megabytes);
   return text;
}

std::string Count(unsigned long long count)
{
   std::string digits = std::to_string(count);
   // Works from the right so that an insertion does not shift the places still to come: 1234567
   // becomes 1234,567 and then 1,234,567. Stopping above 0 keeps 100000 from getting a leading
   // comma.
   for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<std::size_t>(at), ",");
   return digits;
}

} // namespace bench
} // namespace md
