// ReadNext of events stored uncompressed against TKey::ReadObj and delete, key by key on a handle of its
// own on the same file: what the check of an uncompressed record's structure adds to a read. Events of
// one counter (about 190 bytes, which ROOT never compresses) and the two event sizes at compression 0.
// The counter vs_ReadObj_delete is the library's total time over ROOT's.

#include "BenchmarkKit.h"

#include "MdFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

using md::bench::ScratchFile;

void FillTiny(md::Event& event)
{
   event.MakeCounter(1761)->SetT3Delay(300);
   event.GetTrigger().SetType(md::Trigger::eT3);
}

void UncompressedAgainstRoot(benchmark::State& state, const std::function<void(md::Event&)>& fill, int events)
{
   ScratchFile path("uncompressed");
   {
      md::Event event;
      fill(event);
      md::File file(path.c_str(), md::File::eRecreate, 0);
      for (int i = 0; i < events; ++i)
         file.Write(event);
   }
   md::File file(path.c_str(), md::File::eRead);
   TFile bare(path.c_str(), "read");
   TIter nextKey(bare.GetListOfKeys());
   md::Event ours;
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
   const md::bench::Totals totals = md::bench::RunInTurn(
      state, {[&] { benchmark::DoNotOptimize(file.ReadNext(ours)); }, [&] { delete key->ReadObj(); }}, 3, nextPosition);
   state.counters["vs_ReadObj_delete"] = totals.Ratio(0, 1);
}

const bool kRegistered = [] {
   const auto sized = [](md::bench::EventSize size) {
      return [size](md::Event& event) { md::bench::Fill(event, size); };
   };
   benchmark::RegisterBenchmark("ReadNextUncompressed/tiny", UncompressedAgainstRoot, FillTiny, 2000)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
   benchmark::RegisterBenchmark("ReadNextUncompressed/small", UncompressedAgainstRoot,
                                sized(md::bench::EventSize::eSmall), 2000)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
   benchmark::RegisterBenchmark("ReadNextUncompressed/reference", UncompressedAgainstRoot,
                                sized(md::bench::EventSize::eReference), 20)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
   return true;
}();

} // namespace
