// Each compression a caller can ask for against zlib level 1, the default: the write and the read of
// the same events, side by side in every iteration, and the bytes each event takes in the file.

#include "BenchmarkKit.h"

#include "MdFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using md::bench::EventSize;
using md::bench::ScratchFile;

struct Setting {
   const char* fName;
   int fCompression;
};

const Setting kSettings[] = {{"zlib-1", 101}, {"zlib-6", 106}, {"zstd-1", 501},
                             {"zstd-5", 505}, {"lz4-1", 401},  {"lz4-4", 404}};

/// Bytes the event keys of a file take, header and compressed object together, per event.
double BytesPerEvent(const char* path)
{
   TFile file(path, "read");
   long long bytes = 0;
   int events = 0;
   for (TObject* entry : *file.GetListOfKeys()) {
      auto* key = static_cast<TKey*>(entry);
      if (std::string(key->GetClassName()) == "md::Event") {
         bytes += key->GetNbytes();
         ++events;
      }
   }
   return events ? static_cast<double>(bytes) / events : 0.0;
}

void CompressionAgainstZlib1(benchmark::State& state, int compression, EventSize size)
{
   const int batch = size == EventSize::eReference ? 10 : 1000;
   md::Event event;
   md::bench::Fill(event, size);
   ScratchFile asked("compression"), zlib1("compression-zlib1");
   const auto writeBatch = [&](const ScratchFile& path, int setting) {
      md::File file(path.c_str(), md::File::eRecreate, setting);
      for (int i = 0; i < batch; ++i)
         file.Write(event);
      file.Close();
   };
   const auto readBatch = [&](const ScratchFile& path) {
      md::File file(path.c_str(), md::File::eRead);
      md::Event back;
      while (file.ReadNext(back) != md::File::eEnd) {
      }
   };
   // Each iteration writes a batch with both settings and reads both back; the time reported is the
   // write of the batch with the setting asked for.
   const md::bench::Totals totals =
      md::bench::RunInTurn(state,
                           {[&] { writeBatch(asked, compression); }, [&] { writeBatch(zlib1, 101); },
                            [&] { readBatch(asked); }, [&] { readBatch(zlib1); }},
                           1);
   state.counters["vs_zlib1_write"] = totals.Ratio(0, 1);
   state.counters["vs_zlib1_read"] = totals.Ratio(2, 3);
   const double bytes = BytesPerEvent(asked.c_str());
   state.counters["bytes/event"] = bytes;
   state.counters["vs_zlib1_bytes"] = bytes / BytesPerEvent(zlib1.c_str());
}

const bool kRegistered = [] {
   for (EventSize size : {EventSize::eReference, EventSize::eSmall})
      for (const Setting& setting : kSettings)
         benchmark::RegisterBenchmark(
            ("Compression/" + std::string(setting.fName) + "/" + md::bench::SizeName(size)).c_str(),
            CompressionAgainstZlib1, setting.fCompression, size)
            ->UseManualTime()
            ->Iterations(size == EventSize::eReference ? 8 : 12) // each contender first equally often
            ->Unit(benchmark::kMillisecond);
   return true;
}();

} // namespace
