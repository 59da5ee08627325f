// Write and ReadNext against bare ROOT doing the same, both event sizes. Every iteration runs each
// contender once, the first of them turning from one iteration to the next; the time reported is the
// library's, and the counters vs_* are the library's total time over the other contender's.

#include "BenchmarkKit.h"

#include "MdFile.h"
#include "MdKey.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using md::bench::EventSize;
using md::bench::ScratchFile;

// Against TObject::Write under the name the File gives, into a file of the same compression: what the
// File adds is the numbering, the key name and its checks.
void WriteAgainstRoot(benchmark::State& state, EventSize size)
{
   md::Event event;
   md::bench::Fill(event, size);
   ScratchFile ours("write"), theirs("write-root");
   md::File file(ours.c_str(), md::File::eRecreate);
   std::unique_ptr<TFile> bareFile(TFile::Open(theirs.c_str(), "recreate", "", md::File::kDefaultCompression));
   TFile& bare = *bareFile;
   md::ID id = 0;
   const md::bench::Totals totals =
      md::bench::RunInTurn(state, {[&] { benchmark::DoNotOptimize(file.Write(event)); },
                                   [&] {
                                      bare.cd();
                                      event.SetId(++id);
                                      const md::Key key(event);
                                      benchmark::DoNotOptimize(event.Write(key.GetKeyName().c_str(), 0, 0));
                                   }});
   state.counters["vs_TObject_Write"] = totals.Ratio(0, 1);
}

// Against TKey::ReadObj and delete, and against reading into an existing event (TKey::Read), both on a
// handle of their own on the same file, key by key in step with ReadNext.
void ReadNextAgainstRoot(benchmark::State& state, EventSize size)
{
   const int events = size == EventSize::eReference ? 20 : 2000;
   ScratchFile path("readnext");
   {
      md::Event event;
      md::bench::Fill(event, size);
      md::File file(path.c_str(), md::File::eRecreate);
      for (int i = 0; i < events; ++i)
         file.Write(event);
   }
   md::File file(path.c_str(), md::File::eRead);
   TFile bare(path.c_str(), "read");
   TIter nextKey(bare.GetListOfKeys());
   md::Event ours, into;
   TKey* key = nullptr;
   int position = events;
   const auto nextPosition = [&] {
      if (position == events) {
         file = md::File(path.c_str(), md::File::eRead);
         nextKey.Reset();
         position = 0;
      }
      ++position;
      key = static_cast<TKey*>(nextKey());
   };
   const md::bench::Totals totals =
      md::bench::RunInTurn(state,
                           {[&] { benchmark::DoNotOptimize(file.ReadNext(ours)); }, [&] { delete key->ReadObj(); },
                            [&] {
                               into.ClearCounters();
                               benchmark::DoNotOptimize(key->Read(&into));
                            }},
                           3, nextPosition);
   state.counters["vs_ReadObj_delete"] = totals.Ratio(0, 1);
   state.counters["vs_read_into"] = totals.Ratio(0, 2);
}

const bool kRegistered = [] {
   for (EventSize size : {EventSize::eReference, EventSize::eSmall}) {
      const std::string name = md::bench::SizeName(size);
      benchmark::RegisterBenchmark(("Write/" + name).c_str(), WriteAgainstRoot, size)
         ->UseManualTime()
         ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("ReadNext/" + name).c_str(), ReadNextAgainstRoot, size)
         ->UseManualTime()
         ->Unit(benchmark::kMicrosecond);
   }
   return true;
}();

} // namespace
