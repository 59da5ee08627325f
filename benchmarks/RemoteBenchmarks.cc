// Files behind an XRootD server: a ReadNext walk through the server with no delay and with 10 ms of round
// trip added by a relay, against the same walk from the disk and against plain ROOT reading key by key
// over the same 10 ms; and opening a file against a plain TFile::Open of it, locally and remotely.
//
// The server is the tests' own (tests/support/xrootd_fixture.py: Debian's xrootd on a free loopback
// port, started for the run and stopped at its end), the relay its delaying relay. The counters vs_disk
// are a variant's time over the disk walk's, paired by round (BenchmarkKit.h); requests/1000 events are
// the requests the process sent to files (TFile::GetFileReadCalls) per 1,000 events walked.

#include "BenchmarkKit.h"
#include "Figures.h"
#include "Publication.h"

#include "MdFile.h"
#include "XRootDServer.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace md {
namespace bench {

namespace {

using md::bench::EventSize;
using md::test::DelayRelay;
using md::test::RemoteFile;
using md::test::XRootDServer;

constexpr double kDelayMs = 10;

/// The server of the run, or null after the benchmark was told why there is none.
const XRootDServer* Server(benchmark::State& state)
{
   const XRootDServer* server = XRootDServer::Shared();
   if (!server->Running()) {
      state.SkipWithError(("no XRootD server: " + server->Reason()).c_str());
      return nullptr;
   }
   return server;
}

void WriteEvents(const std::string& path, EventSize size, unsigned int events)
{
   md::Event event;
   md::bench::Fill(event, size);
   md::File file(path.c_str(), md::File::eRecreate);
   for (unsigned int i = 0; i < events; ++i)
      file.Write(event);
}

/// Runs `work` and counts the requests it sent to files.
std::function<void()> Counting(std::function<void()> work, int& requests)
{
   return [work, &requests] {
      const int before = TFile::GetFileReadCalls();
      work();
      requests += TFile::GetFileReadCalls() - before;
   };
}

void Walk(md::File& file)
{
   md::Event event;
   while (file.ReadNext(event) != md::File::eEnd) {
   }
}

void WalkKeyByKey(TFile& file)
{
   for (TObject* key : *file.GetListOfKeys())
      delete static_cast<TKey*>(key)->ReadObj();
}

// The walks alone: each round opens its files first, untimed (opening is measured by Open/...).
void RemoteWalk(benchmark::State& state, EventSize size, unsigned int events)
{
   const XRootDServer* server = Server(state);
   if (!server)
      return;
   RemoteFile file(*server, "bench-walk");
   WriteEvents(file.Path(), size, events);
   file.Publish();
   DelayRelay relay(server->Port(), kDelayMs);
   const std::string near = file.Url();
   const std::string far = file.Url(relay.Port());
   std::unique_ptr<md::File> fromDisk, nearBy, farAway;
   std::unique_ptr<TFile> farByRoot;
   const auto openAll = [&] {
      fromDisk.reset(new md::File(file.Path().c_str(), md::File::eRead));
      nearBy.reset(new md::File(near.c_str(), md::File::eRead));
      farAway.reset(new md::File(far.c_str(), md::File::eRead));
      farByRoot.reset(TFile::Open(far.c_str()));
   };
   std::vector<int> requests(4, 0);
   PairedRounds rounds({{"disk", [&] { Walk(*fromDisk); }},
                        {"remote", Counting([&] { Walk(*nearBy); }, requests[1])},
                        {"remote, 10 ms", Counting([&] { Walk(*farAway); }, requests[2])},
                        {"ROOT, 10 ms", Counting([&] { WalkKeyByKey(*farByRoot); }, requests[3])}},
                       [&](std::size_t) { openAll(); });
   rounds.Run(state);
   const double walks = static_cast<double>(state.iterations() + 1); // and the warm-up round
   const double perThousand = 1000.0 / (walks * events);
   rounds.Ratio(state, "remote_0ms/vs_disk", "remote", "disk");
   rounds.Ratio(state, "remote_10ms/vs_disk", "remote, 10 ms", "disk");
   rounds.Ratio(state, "root_10ms/vs_disk", "ROOT, 10 ms", "disk");
   state.counters["remote_0ms/requests/1000"] = requests[1] * perThousand;
   state.counters["remote_10ms/requests/1000"] = requests[2] * perThousand;
   state.counters["root_10ms/requests/1000"] = requests[3] * perThousand;
}

/// Openings of a file of `keys` keys per variant and round: an opening of 10,000 keys takes a few
/// milliseconds, too short for one alone to tell anything on a machine that other work slows down now and
/// then.
unsigned int OpeningsPerRound(unsigned int keys)
{
   return std::max(1u, 200000 / keys);
}

/// Opening a file of `keys` small events and letting go of it, against TFile::Open and delete; the
/// requests of an opening.
void OpenAgainstRoot(benchmark::State& state, unsigned int keys, bool remote)
{
   const XRootDServer* server = remote ? Server(state) : nullptr;
   if (remote && !server)
      return;
   md::bench::ScratchFile scratch("open");
   std::unique_ptr<RemoteFile> served(remote ? new RemoteFile(*server, "bench-open") : nullptr);
   const std::string path = served ? served->Path() : scratch.c_str();
   WriteEvents(path, EventSize::eSmall, keys);
   if (served)
      served->Publish();
   const std::string name = served ? served->Url() : path;
   const unsigned int times = OpeningsPerRound(keys);
   state.SetLabel("1 file x " + Count(keys) + " small events" + (remote ? ", through the server" : "") + ", opened " +
                  Count(times) + " times per variant and round");
   int ours = 0;
   int theirs = 0;
   const auto openOurs = [&] {
      for (unsigned int i = 0; i < times; ++i)
         benchmark::DoNotOptimize(md::File(name.c_str(), md::File::eRead));
   };
   const auto openTheirs = [&] {
      for (unsigned int i = 0; i < times; ++i)
         delete TFile::Open(name.c_str());
   };
   PairedRounds rounds({{"File", Counting(openOurs, ours)}, {"TFile::Open", Counting(openTheirs, theirs)}});
   rounds.Run(state);
   rounds.Ratio(state, "vs_TFile_Open", "File", "TFile::Open");
   const double openings = static_cast<double>(state.iterations() + 1) * times; // and the warm-up round
   state.counters["requests"] = ours / openings;
   state.counters["TFile_Open/requests"] = theirs / openings;
}

void RegisterOpeningOf(unsigned int keys, const Settings& settings)
{
   for (const bool remote : {false, true}) {
      const std::string name = "Open/" + std::string(remote ? "remote/" : "local/") + std::to_string(keys);
      benchmark::RegisterBenchmark(name.c_str(), OpenAgainstRoot, keys, remote)
         ->UseManualTime()
         ->Iterations(settings.fRounds)
         ->Unit(benchmark::kMillisecond);
      Publish({"figures",
               {remote ? "opening a file through an XRootD server, and letting go of it"
                       : "opening a file, and letting go of it",
                "`TFile::Open` and delete", "{data}"},
               "1 thread",
               name,
               "vs_TFile_Open"});
   }
}

} // namespace

void RegisterOpening(const Settings& settings)
{
   RegisterOpeningOf(10000, settings);
}

void RegisterRemoteWalks(const Settings& settings)
{
   for (const EventSize size : {EventSize::eReference, EventSize::eSmall})
      benchmark::RegisterBenchmark(("RemoteWalk/" + std::string(SizeName(size)) + "/2000").c_str(), RemoteWalk, size,
                                   2000u)
         ->UseManualTime()
         ->Iterations(settings.fParallelRounds)
         ->Unit(benchmark::kMillisecond);
}

void RegisterLongOpening(const Settings& settings)
{
   RegisterOpeningOf(100000, settings);
}

} // namespace bench
} // namespace md
