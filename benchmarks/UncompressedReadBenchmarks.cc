// ReadNext of events stored uncompressed against TKey::ReadObj and delete, key by key on a handle of its
// own on the same file: what the check of an uncompressed record's structure adds to a read. Events of
// one counter (about 190 bytes, which ROOT never compresses) and the two event sizes at compression 0.
// The counter vs_ReadObj_delete is the library's time over ROOT's, paired by round (BenchmarkKit.h): a
// round walks the whole file both ways.

#include "BenchmarkKit.h"

#include "MdFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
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
   md::File file;
   std::unique_ptr<TFile> bare;
   md::Event ours;
   md::bench::PairedRounds rounds({{"ReadNext",
                                    [&] {
                                       while (file.ReadNext(ours) != md::File::eEnd) {
                                       }
                                    },
                                    [&] { file = md::File(path.c_str(), md::File::eRead); }},
                                   {"ReadObj",
                                    [&] {
                                       for (TObject* key : *bare->GetListOfKeys())
                                          delete static_cast<TKey*>(key)->ReadObj();
                                    },
                                    [&] { bare.reset(TFile::Open(path.c_str(), "read")); }}});
   rounds.Run(state);
   rounds.Ratio(state, "vs_ReadObj_delete", "ReadNext", "ReadObj");
}

const bool kRegistered = [] {
   const auto sized = [](md::bench::EventSize size) {
      return [size](md::Event& event) { md::bench::Fill(event, size); };
   };
   benchmark::RegisterBenchmark("ReadNextUncompressed/tiny", UncompressedAgainstRoot, FillTiny, 2000)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("ReadNextUncompressed/small", UncompressedAgainstRoot,
                                sized(md::bench::EventSize::eSmall), 2000)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("ReadNextUncompressed/reference", UncompressedAgainstRoot,
                                sized(md::bench::EventSize::eReference), 20)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
   return true;
}();

} // namespace
