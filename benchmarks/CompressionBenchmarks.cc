// Each compression a caller can ask for against zlib level 1, the default: the write and the read of the
// same events, side by side in every round, and the bytes each event takes in the file, for the
// benchmark's reference and small events and for md-acquire's synthetic events.

#include "BenchmarkKit.h"
#include "Datasets.h"
#include "Figures.h"
#include "Publication.h"

#include "EventSynthesizer.h"
#include "MdFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace md {
namespace bench {

namespace {

struct Setting {
   const char* fName;
   const char* fShown;
   int fCompression;
};

const Setting kSettings[] = {{"zlib-6", "zlib 6 (106)", 106},
                             {"zstd-1", "zstd 1 (501)", 501},
                             {"zstd-5", "zstd 5 (505)", 505},
                             {"lz4-1", "lz4 1 (401)", 401},
                             {"lz4-4", "lz4 4 (404)", 404}};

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

/// How many events of a set each write takes: enough that their serialised bytes pass the cache.
unsigned int EventsPerWrite(EventSize size)
{
   return size == EventSize::eReference ? 100 : EventsPerSet(size);
}

void WriteEvents(const ScratchFile& path, int setting, EventSize size, unsigned int set)
{
   File file(path.c_str(), File::eRecreate, setting);
   const std::vector<std::unique_ptr<Event>>& events = EventsInMemory(size, set);
   for (unsigned int i = 0; i < EventsPerWrite(size); ++i)
      file.Write(*events[i]);
   file.Close();
}

void ReadEvents(const ScratchFile& path)
{
   File file(path.c_str(), File::eRead);
   Event back;
   while (file.ReadNext(back) != File::eEnd) {
   }
}

// Each round writes the events with both settings, each from its own set of events in turn, and reads
// both files back.
void CompressionAgainstZlib1(benchmark::State& state, int compression, EventSize size)
{
   state.SetLabel(Count(EventsPerWrite(size)) + " " + SizeName(size) + " events per variant and round");
   ScratchFile asked("compression"), zlib1("compression-zlib1");
   unsigned int set = 0;
   PairedRounds rounds({{"write", [&] { WriteEvents(asked, compression, size, set); }},
                        {"write zlib 1", [&] { WriteEvents(zlib1, 101, size, set + 1); }},
                        {"read", [&] { ReadEvents(asked); }},
                        {"read zlib 1", [&] { ReadEvents(zlib1); }}},
                       [&](std::size_t round) { set = static_cast<unsigned int>(round); });
   rounds.Run(state);
   rounds.Ratio(state, "write_vs_zlib1", "write", "write zlib 1");
   rounds.Ratio(state, "read_vs_zlib1", "read", "read zlib 1");
   const double bytes = BytesPerEvent(asked.c_str());
   state.counters["bytes/event"] = bytes;
   state.counters["bytes_vs_zlib1"] = bytes / BytesPerEvent(zlib1.c_str());
}

/// The bytes of md-acquire's events (its generator, seed 1) with `compression` against zlib 1.
void AcquiredBytes(benchmark::State& state, int compression)
{
   const unsigned int events = 200;
   state.SetLabel(Count(events) + " events of md-acquire --seed 1");
   ScratchFile asked("acquired"), zlib1("acquired-zlib1");
   for (auto _ : state) {
      for (const auto& file : {std::make_pair(&asked, compression), std::make_pair(&zlib1, 101)}) {
         File out(file.first->c_str(), File::eRecreate, file.second);
         EventSynthesizer synthesizer(1);
         for (unsigned int i = 0; i < events; ++i) {
            Event event;
            synthesizer.Fill(event);
            out.Write(event);
         }
      }
   }
   const double bytes = BytesPerEvent(asked.c_str());
   state.counters["bytes/event"] = bytes;
   state.counters["bytes_vs_zlib1"] = bytes / BytesPerEvent(zlib1.c_str());
}

} // namespace

void RegisterCompression(const Settings& settings)
{
   DeclareTable("compression", {"setting"},
                {"write, reference", "read, reference", "bytes, reference", "write, small", "read, small",
                 "bytes, small", "bytes, md-acquire"});
   for (const Setting& setting : kSettings) {
      for (EventSize size : {EventSize::eReference, EventSize::eSmall}) {
         const std::string name = "Compression/" + std::string(setting.fName) + "/" + SizeName(size);
         benchmark::RegisterBenchmark(name.c_str(), CompressionAgainstZlib1, setting.fCompression, size)
            ->UseManualTime()
            ->Iterations(settings.fRounds)
            ->Unit(benchmark::kMillisecond);
         const std::string of = std::string(", ") + SizeName(size);
         Publish({"compression", {setting.fShown}, "write" + of, name, "write_vs_zlib1"});
         Publish({"compression", {setting.fShown}, "read" + of, name, "read_vs_zlib1"});
         Publish({"compression", {setting.fShown}, "bytes" + of, name, "bytes_vs_zlib1", 2, false});
      }
      const std::string acquired = "Compression/" + std::string(setting.fName) + "/md-acquire";
      benchmark::RegisterBenchmark(acquired.c_str(), AcquiredBytes, setting.fCompression)->Iterations(1);
      Publish({"compression", {setting.fShown}, "bytes, md-acquire", acquired, "bytes_vs_zlib1", 2, false});
   }
   // What zlib 1 itself takes, for the paragraph above the table.
   for (EventSize size : {EventSize::eReference, EventSize::eSmall}) {
      const std::string name = std::string("Compression/zlib-1/") + SizeName(size);
      benchmark::RegisterBenchmark(name.c_str(), CompressionAgainstZlib1, 101, size)
         ->UseManualTime()
         ->Iterations(settings.fRounds)
         ->Unit(benchmark::kMillisecond);
      const std::string of = std::string(", ") + SizeName(size);
      Publish({"compression", {"zlib 1 (101) against itself"}, "write" + of, name, "write_vs_zlib1"});
      Publish({"compression", {"zlib 1 (101) against itself"}, "read" + of, name, "read_vs_zlib1"});
      Publish({"compression", {"zlib 1 (101): bytes per event"}, "bytes" + of, name, "bytes/event", 0, false});
   }
   const std::string acquired = "Compression/zlib-1/md-acquire";
   benchmark::RegisterBenchmark(acquired.c_str(), AcquiredBytes, 101)->Iterations(1);
   Publish({"compression", {"zlib 1 (101): bytes per event"}, "bytes, md-acquire", acquired, "bytes/event", 0, false});
}

} // namespace bench
} // namespace md
