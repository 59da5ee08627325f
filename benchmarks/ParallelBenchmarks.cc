// md::ForEachEvent on 1 to 8 threads, against one md::File walking the same files on one thread, against
// bare ROOT walking them on as many threads (a TFile per thread, TKey::ReadObj key by key), and against
// as many processes, each walking its share with an md::File of its own. Three data sets: 8 files of
// reference events, one file of 2,000 reference events, one file of 100,000 small events.

#include "BenchmarkKit.h"
#include "Datasets.h"
#include "Figures.h"
#include "Publication.h"

#include "MdFile.h"
#include "MdParallel.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace md {
namespace bench {

namespace {

/// A share of the work of a walk: positions [fFirst, fLast] (from 1) of one file.
struct Share {
   std::string fName;
   unsigned int fFirst;
   unsigned int fLast;
};

/// The data split into `parts` shares: whole files when there are at least as many files as parts,
/// otherwise the positions of each file cut into equal ranges.
std::vector<Share> SharesOf(const Dataset& data, unsigned int parts)
{
   std::vector<Share> shares;
   const unsigned int events = data.EventsPerFile();
   const unsigned int cuts = data.Files() >= parts ? 1 : parts / static_cast<unsigned int>(data.Files());
   for (const std::string& name : data.Names())
      for (unsigned int cut = 0; cut < cuts; ++cut)
         shares.push_back({name, cut * events / cuts + 1, (cut + 1) * events / cuts});
   return shares;
}

/// The walk as a one-thread analysis does it; the counters seen, so that no reading is optimised away.
unsigned long WalkOneFile(const std::vector<std::string>& names)
{
   File file(names);
   Event event;
   unsigned long counters = 0;
   for (int result; (result = file.ReadNext(event)) != File::eEnd;)
      if (result == File::eOk)
         counters += event.CountersSize();
   return counters;
}

unsigned long WalkInParallel(const std::vector<std::string>& names, unsigned int threads)
{
   std::atomic<unsigned long> counters{0};
   ForEachEvent(names, threads, [&counters](Event& event, std::size_t, unsigned int, unsigned int) {
      counters.fetch_add(event.CountersSize(), std::memory_order_relaxed);
   });
   return counters;
}

/// Bare ROOT reading one share: a TFile of its own, TKey::ReadObj and delete at every position of it.
unsigned long ReadShareWithRoot(const Share& share)
{
   std::unique_ptr<TFile> file(TFile::Open(share.fName.c_str(), "read"));
   unsigned long counters = 0;
   unsigned int position = 0;
   for (TObject* entry : *file->GetListOfKeys()) {
      if (++position < share.fFirst)
         continue;
      if (position > share.fLast)
         break;
      std::unique_ptr<Event> event(static_cast<Event*>(static_cast<TKey*>(entry)->ReadObj()));
      counters += event->CountersSize();
   }
   return counters;
}

/// Bare ROOT on `threads` threads, which take the shares one after the other.
unsigned long WalkWithRoot(const std::vector<Share>& shares, unsigned int threads)
{
   std::atomic<std::size_t> next{0};
   std::atomic<unsigned long> counters{0};
   const auto work = [&] {
      for (std::size_t share; (share = next++) < shares.size();)
         counters += ReadShareWithRoot(shares[share]);
   };
   std::vector<std::thread> helpers;
   for (unsigned int i = 1; i < threads; ++i)
      helpers.emplace_back(work);
   work();
   for (std::thread& helper : helpers)
      helper.join();
   return counters;
}

/// One md::File reading one share, the way a process of its own would: Read at every position of it.
unsigned long ReadShare(const Share& share)
{
   File file(share.fName.c_str(), File::eRead);
   Event event;
   unsigned long counters = 0;
   for (unsigned int position = share.fFirst; position <= share.fLast; ++position)
      if (file.Read(event, position) == File::eOk)
         counters += event.CountersSize();
   return counters;
}

/// `processes` processes forked from this one, each reading one share. Only this thread runs when they
/// are forked: every walk has joined its threads.
void WalkInProcesses(const std::vector<Share>& shares, unsigned int processes)
{
   if (shares.size() != processes)
      throw std::logic_error("one share per process");
   std::vector<pid_t> children;
   for (const Share& share : shares) {
      const pid_t child = ::fork();
      if (child == 0) {
         ReadShare(share);
         ::_exit(0);
      }
      if (child < 0)
         throw std::runtime_error("fork failed");
      children.push_back(child);
   }
   for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
         throw std::runtime_error("a reading process failed");
   }
}

std::vector<unsigned int> ThreadCounts()
{
   std::vector<unsigned int> counts;
   for (unsigned int threads : {1u, 2u, 4u, 8u})
      if (threads <= Cores::Chosen().size())
         counts.push_back(threads);
   return counts;
}

void WalksOnThreads(benchmark::State& state, const Dataset* data)
{
   ROOT::EnableThreadSafety(); // before the first round, for every variant alike
   state.SetLabel(data->Describe());
   const std::vector<std::string>& names = data->Names();
   const std::vector<Share> whole = SharesOf(*data, 1);
   std::vector<Variant> variants = {
      {"one File", [&] { benchmark::DoNotOptimize(WalkOneFile(names)); }},
      {"ROOT, 1 thread", [&] { benchmark::DoNotOptimize(WalkWithRoot(whole, 1)); }},
   };
   const std::vector<unsigned int> counts = ThreadCounts();
   for (unsigned int threads : counts) {
      const std::string n = std::to_string(threads);
      variants.push_back({"ForEachEvent " + n,
                          [&names, threads] { benchmark::DoNotOptimize(WalkInParallel(names, threads)); },
                          {},
                          threads});
      if (threads > 1) {
         const std::vector<Share> shares = SharesOf(*data, threads);
         variants.push_back({"ROOT, " + n + " threads",
                             [shares, threads] { benchmark::DoNotOptimize(WalkWithRoot(shares, threads)); },
                             {},
                             threads});
      }
   }
   const unsigned int most = counts.back();
   if (most > 1) {
      const std::vector<Share> shares = SharesOf(*data, most);
      if (shares.size() == most)
         variants.push_back({"processes", [shares, most] { WalkInProcesses(shares, most); }, {}, most});
   }
   PairedRounds rounds(variants);
   rounds.Run(state);
   for (unsigned int threads : counts) {
      const std::string n = std::to_string(threads);
      rounds.Speed(state, "speed_" + n, "ForEachEvent " + n, "one File");
      rounds.Ratio(state, "vs_ROOT_" + n, "ForEachEvent " + n,
                   threads > 1 ? "ROOT, " + n + " threads" : "ROOT, 1 thread");
      if (threads > 1)
         rounds.Speed(state, "ROOT_speed_" + n, "ROOT, " + n + " threads", "ROOT, 1 thread");
   }
   if (most > 1)
      rounds.Speed(state, "processes_speed_" + std::to_string(most), "processes", "one File");
}

} // namespace

void RegisterParallel(const Settings& settings)
{
   const struct {
      const char* fName;
      const Dataset& (*fData)();
   } sets[] = {{"ForEachEvent/8-files", ReferenceFiles},
               {"ForEachEvent/1-reference-file", BigReferenceFile},
               {"ForEachEvent/1-small-file", BigSmallFile}};
   for (const auto& set : sets) {
      const Dataset& (*data)() = set.fData;
      benchmark::RegisterBenchmark(set.fName, [data](benchmark::State& state) { WalksOnThreads(state, &data()); })
         ->UseManualTime()
         ->Iterations(settings.fParallelRounds)
         ->Unit(benchmark::kMillisecond);
      for (unsigned int threads : ThreadCounts()) {
         const std::string n = std::to_string(threads);
         const std::string column = threads == 1 ? "1 thread" : n + " threads";
         Publish({"figures",
                  {"`md::ForEachEvent`: speed over one `md::File` walk", "", "{data}"},
                  column,
                  set.fName,
                  "speed_" + n});
         Publish(
            {"figures",
             {"`md::ForEachEvent`: time", "bare ROOT on as many threads, a `TFile` each, `TKey::ReadObj`", "{data}"},
             column,
             set.fName,
             "vs_ROOT_" + n});
         if (threads > 1)
            Publish({"figures",
                     {"bare ROOT: speed over its one-thread walk", "", "{data}"},
                     column,
                     set.fName,
                     "ROOT_speed_" + n});
         if (threads == ThreadCounts().back() && threads > 1)
            Publish({"figures",
                     {"as many processes, an `md::File` each: speed over one `md::File` walk", "", "{data}"},
                     column,
                     set.fName,
                     "processes_speed_" + n});
      }
   }
}

} // namespace bench
} // namespace md
