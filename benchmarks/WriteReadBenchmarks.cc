// Write, ReadNext and Read against bare ROOT doing the same, on both event sizes. In a round every
// variant reads (or writes) a file of its own, of the same shape as the others' (Datasets.h): none finds
// the bytes of another in the cache.

#include "BenchmarkKit.h"
#include "Datasets.h"
#include "Figures.h"
#include "Publication.h"

#include "MdFile.h"
#include "MdKey.h"
#include "detail/FormatCheck.h" // the line of the checks alone
#include "detail/TreeCheck.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace md {
namespace bench {

namespace {

const Dataset& FilesOf(EventSize size)
{
   return size == EventSize::eReference ? ReferenceFiles() : SmallFiles();
}

/// The file of `data` that each variant reads in a round: each variant of a round a different one, and
/// a different one from round to round.
class FileTurns {
public:
   explicit FileTurns(const Dataset& data) : fData(data) {}
   void Start(std::size_t round) { fRound = round; }
   const std::string& Next(std::size_t variant) const { return fData.Name(fRound + variant); }

private:
   const Dataset& fData;
   std::size_t fRound = 0;
};

/// The keys of a file in the order of its key list, with the file that owns them.
struct RootKeys {
   std::unique_ptr<TFile> fFile;
   std::vector<TKey*> fKeys;

   void Open(const std::string& name)
   {
      fKeys.clear();
      fFile.reset(TFile::Open(name.c_str(), "read"));
      for (TObject* key : *fFile->GetListOfKeys())
         fKeys.push_back(static_cast<TKey*>(key));
   }
};

/// Positions 1 to `count` in an order fixed by `seed`.
std::vector<unsigned int> Shuffled(unsigned int count, unsigned int seed)
{
   std::vector<unsigned int> positions(count);
   for (unsigned int i = 0; i < count; ++i)
      positions[i] = i + 1;
   std::shuffle(positions.begin(), positions.end(), std::mt19937(seed));
   return positions;
}

// Each variant opens its file untimed: what is timed is the reading of every event of it. Reading in
// random order goes through the same positions for Read and for bare ROOT.
void ReadAgainstRoot(benchmark::State& state, EventSize size)
{
   const Dataset& data = FilesOf(size);
   state.SetLabel(data.DescribeFiles(1) + " per variant and round");
   FileTurns turns(data);
   const std::vector<unsigned int> order = Shuffled(data.EventsPerFile(), 7);
   File ours, random, ahead;
   RootKeys walk, into, shuffled, checked;
   Event event, existing;
   PairedRounds rounds(
      {
         {"ReadNext",
          [&] {
             while (ours.ReadNext(event) != File::eEnd) {
             }
          },
          [&] { ours = File(turns.Next(0).c_str(), File::eRead); }},
         {"ReadObj",
          [&] {
             for (TKey* key : walk.fKeys)
                delete key->ReadObj();
          },
          [&] { walk.Open(turns.Next(1)); }},
         {"Read into",
          [&] {
             for (TKey* key : into.fKeys) {
                existing.ClearCounters();
                benchmark::DoNotOptimize(key->Read(&existing));
             }
          },
          [&] { into.Open(turns.Next(2)); }},
         {"Read",
          [&] {
             for (unsigned int position : order)
                benchmark::DoNotOptimize(random.Read(event, position));
          },
          [&] {
             random = File(turns.Next(3).c_str(), File::eRead);
             std::string name;
             random.GetKeyName(1, name); // builds the index of positions, as a first Read does
          }},
         {"ReadObj, random order",
          [&] {
             for (unsigned int position : order)
                delete shuffled.fKeys[position - 1]->ReadObj();
          },
          [&] { shuffled.Open(turns.Next(4)); }},
         {"ReadObj and checks",
          [&] {
             for (TKey* key : checked.fKeys) {
                benchmark::DoNotOptimize(detail::IsRecordReadable(*checked.fFile, *key));
                std::unique_ptr<Event> read(static_cast<Event*>(key->ReadObj()));
                benchmark::DoNotOptimize(detail::IsSoundTree(*read));
             }
          },
          [&] { checked.Open(turns.Next(5)); }},
         {"ReadNext, 3 helpers",
          [&] {
             while (ahead.ReadNext(event) != File::eEnd) {
             }
          },
          [&] {
             ahead = File(turns.Next(6).c_str(), File::eRead);
             ahead.SetThreads(3);
          },
          4},
      },
      [&](std::size_t round) { turns.Start(round); });
   rounds.Run(state);
   rounds.Ratio(state, "ReadNext_vs_ReadObj", "ReadNext", "ReadObj");
   rounds.Ratio(state, "ReadNext_vs_Read_into", "ReadNext", "Read into");
   rounds.Ratio(state, "Read_vs_ReadObj", "Read", "ReadObj, random order");
   rounds.Ratio(state, "checks_vs_ReadObj", "ReadObj and checks", "ReadObj");
   rounds.Speed(state, "ReadNext_3_helpers_speed", "ReadNext, 3 helpers", "ReadObj");
}

// A file of distinct events written and closed by each variant: what the File adds to TObject::Write is
// the numbering, the key name and its checks. The two variants write different sets of events, in turn.
void WriteAgainstRoot(benchmark::State& state, EventSize size)
{
   ScratchFile ours("write"), helped("write-helped"), handed("write-handed"), theirs("write-root");
   state.SetLabel(Count(EventsPerSet(size)) + " " + SizeName(size) + " events in memory per variant and round");
   std::size_t round = 0;
   // The events that the File takes, made before the round as an acquisition makes them before it writes.
   std::vector<std::unique_ptr<Event>> toHand;
   PairedRounds rounds(
      {
         {"Write",
          [&] {
             File file(ours.c_str(), File::eRecreate);
             for (const std::unique_ptr<Event>& event : EventsInMemory(size, static_cast<unsigned int>(round)))
                file.Write(*event);
             file.Close();
          }},
         {"Write, 4 helpers",
          [&] {
             File file(helped.c_str(), File::eRecreate);
             file.SetThreads(4);
             for (const std::unique_ptr<Event>& event : EventsInMemory(size, static_cast<unsigned int>(round)))
                file.Write(*event);
             file.Close();
          },
          {},
          5},
         {"Write handed over, 4 helpers",
          [&] {
             File file(handed.c_str(), File::eRecreate);
             file.SetThreads(4);
             for (std::unique_ptr<Event>& event : toHand)
                file.Write(event);
             file.Close();
          },
          {},
          5},
         {"TObject::Write",
          [&] {
             std::unique_ptr<TFile> file(TFile::Open(theirs.c_str(), "recreate", "", File::kDefaultCompression));
             ID id = 0;
             for (const std::unique_ptr<Event>& event : EventsInMemory(size, static_cast<unsigned int>(round + 1))) {
                event->SetId(++id);
                const Key key(*event);
                event->Write(key.GetKeyName().c_str(), 0, 0);
             }
             file->Close();
          }},
      },
      [&](std::size_t r) {
         round = r;
         toHand.clear();
         for (const std::unique_ptr<Event>& event : EventsInMemory(size, static_cast<unsigned int>(round)))
            toHand.emplace_back(new Event(*event));
      });
   rounds.Run(state);
   rounds.Ratio(state, "Write_vs_TObject_Write", "Write", "TObject::Write");
   rounds.Speed(state, "Write_4_helpers_speed", "Write, 4 helpers", "TObject::Write");
   rounds.Speed(state, "Write_handed_4_helpers_speed", "Write handed over, 4 helpers", "TObject::Write");
}

} // namespace

void RegisterWriteRead(const Settings& settings)
{
   for (EventSize size : {EventSize::eReference, EventSize::eSmall}) {
      const std::string name = SizeName(size);
      const std::string read = "Read/" + name;
      benchmark::RegisterBenchmark(read.c_str(), ReadAgainstRoot, size)
         ->UseManualTime()
         ->Iterations(settings.fRounds)
         ->Unit(benchmark::kMillisecond);
      const std::string write = "Write/" + name;
      benchmark::RegisterBenchmark(write.c_str(), WriteAgainstRoot, size)
         ->UseManualTime()
         ->Iterations(settings.fRounds)
         ->Unit(benchmark::kMillisecond);
      const std::string event = name + " event";
      Publish({"figures",
               {"`ReadNext`, a walk over a file", "`TKey::ReadObj` and delete", "{data}"},
               "1 thread",
               read,
               "ReadNext_vs_ReadObj"});
      Publish({"figures",
               {"`ReadNext`", "`TKey::Read` into an existing event", "{data}"},
               "1 thread",
               read,
               "ReadNext_vs_Read_into"});
      Publish(
         {"figures",
          {"`Read` at every position, in random order", "`TKey::ReadObj` of the same keys in the same order", "{data}"},
          "1 thread",
          read,
          "Read_vs_ReadObj"});
      Publish({"figures",
               {"`Write`, a file written and closed", "`TObject::Write` under the same names", "{data}"},
               "1 thread",
               write,
               "Write_vs_TObject_Write"});
      Publish(
         {"figures",
          {"`Write` with 4 helper threads (`SetThreads(4)`): speed", "`TObject::Write` under the same names", "{data}"},
          "4 threads",
          write,
          "Write_4_helpers_speed"});
      Publish({"figures",
               {"`Write` of a `std::unique_ptr` (the File takes the event) with 4 helper threads: speed",
                "`TObject::Write` under the same names", "{data}"},
               "4 threads",
               write,
               "Write_handed_4_helpers_speed"});
      Publish({"figures",
               {"`ReadNext` with 3 helper threads (`SetThreads(3)`): speed", "`TKey::ReadObj` and delete", "{data}"},
               "4 threads",
               read,
               "ReadNext_3_helpers_speed"});
      Publish({"figures",
               {"the per-read checks (record, tree), which `ReadNext` and `Read` include",
                "`TKey::ReadObj` and delete, without them", "{data}"},
               "1 thread",
               read,
               "checks_vs_ReadObj"});
   }
}

} // namespace bench
} // namespace md
