// The memory that writing and reading one huge event takes: the peak of the resident memory of a
// process of its own (this program started again with --memory-probe) during the Write or the read,
// over what it held before, as a multiple of the event's serialised size; for the library and for bare
// ROOT doing the same (TObject::Write, TKey::ReadObj).

#include "BenchmarkKit.h"
#include "Figures.h"
#include "Publication.h"
#include "SyntheticEvent.h"

#include "MdFile.h"
#include "MdKey.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace md {
namespace bench {

namespace {

/// The event's size, in millions of bytes serialised.
const unsigned int kHugeMegabytes = 253;

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* field)
{
   std::ifstream status("/proc/self/status");
   for (std::string line; std::getline(status, line);)
      if (line.compare(0, std::strlen(field), field) == 0 && line[std::strlen(field)] == ':')
         return std::atoll(line.c_str() + std::strlen(field) + 1) * 1024;
   return -1;
}

/// Resident bytes now, after the peak is reset to them.
long long ResetPeak()
{
   std::ofstream("/proc/self/clear_refs") << "5";
   return StatusBytes("VmRSS");
}

/// The serialised size of the first key of `name`.
double SerialisedSize(const std::string& name)
{
   TFile file(name.c_str(), "read");
   const TKey* key = static_cast<const TKey*>(file.GetListOfKeys()->First());
   return key ? key->GetObjlen() : 0;
}

std::string ThisProgram()
{
   char path[PATH_MAX];
   const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
   if (length <= 0)
      throw std::runtime_error("cannot find this program in /proc/self/exe");
   return std::string(path, static_cast<std::size_t>(length));
}

/// Runs a probe in a process of its own; the peak bytes it reports.
double Probe(const std::string& what)
{
   const std::string command = "'" + ThisProgram() + "' --memory-probe=" + what;
   FILE* pipe = ::popen(command.c_str(), "r");
   if (!pipe)
      throw std::runtime_error("cannot start " + command);
   double bytes = -1;
   if (std::fscanf(pipe, "%lf", &bytes) != 1)
      bytes = -1;
   if (::pclose(pipe) != 0 || bytes < 0)
      throw std::runtime_error("the memory probe failed: " + command);
   return bytes;
}

void HugeEventMemory(benchmark::State& state)
{
   ScratchFile ours("huge"), theirs("huge-root");
   double peaks[4] = {0, 0, 0, 0};
   for (auto _ : state) {
      peaks[0] = Probe("write-md:" + ours.Path());
      peaks[1] = Probe("write-root:" + theirs.Path());
      peaks[2] = Probe("read-md:" + ours.Path());
      peaks[3] = Probe("read-root:" + ours.Path());
   }
   const double size = SerialisedSize(ours.Path());
   state.SetLabel("one event of " + Megabytes(size) + " serialised");
   state.counters["Write_peak"] = peaks[0] / size;
   state.counters["TObject_Write_peak"] = peaks[1] / size;
   state.counters["ReadNext_peak"] = peaks[2] / size;
   state.counters["ReadObj_peak"] = peaks[3] / size;
}

int WriteProbe(const std::string& path, bool bare)
{
   // The first write of a process builds the class descriptions: not part of the figure.
   {
      ScratchFile warm("huge-warm-up");
      File file(warm.c_str(), File::eRecreate);
      Event small;
      FillSmallEvent(small);
      file.Write(small);
   }
   Event event;
   FillHugeEvent(event, kHugeMegabytes);
   const long long before = ResetPeak();
   if (bare) {
      std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "recreate", "", File::kDefaultCompression));
      event.SetId(1);
      event.Write(Key(event).GetKeyName().c_str(), 0, 0);
      file->Close();
   } else {
      File file(path.c_str(), File::eRecreate);
      if (file.Write(event) != File::eOk || file.Close() != File::eOk)
         return 1;
   }
   std::cout << StatusBytes("VmHWM") - before << std::endl;
   return 0;
}

int ReadProbe(const std::string& path, bool bare)
{
   if (bare) {
      std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
      TKey* key = static_cast<TKey*>(file->GetListOfKeys()->First());
      const long long before = ResetPeak();
      std::unique_ptr<TObject> event(key->ReadObj());
      std::cout << StatusBytes("VmHWM") - before << std::endl;
      return event ? 0 : 1;
   }
   File file(path.c_str(), File::eRead);
   Event event;
   const long long before = ResetPeak();
   const int result = file.ReadNext(event);
   std::cout << StatusBytes("VmHWM") - before << std::endl;
   return result == File::eOk ? 0 : 1;
}

} // namespace

int RunMemoryProbe(const char* what)
{
   const std::string probe(what);
   const std::size_t colon = probe.find(':');
   const std::string mode = probe.substr(0, colon);
   const std::string path = colon == std::string::npos ? std::string() : probe.substr(colon + 1);
   if (mode == "write-md" || mode == "write-root")
      return WriteProbe(path, mode == "write-root");
   if (mode == "read-md" || mode == "read-root")
      return ReadProbe(path, mode == "read-root");
   std::cerr << "mdevent_benchmarks: no memory probe " << probe << "\n";
   return 2;
}

void RegisterMemory(const Settings&)
{
   benchmark::RegisterBenchmark("Memory/huge-event", HugeEventMemory)->Iterations(1)->Unit(benchmark::kSecond);
   Publish({"figures",
            {"`Write` of one huge event: peak memory over its serialised size",
             "`TObject::Write`: {TObject_Write_peak}", "{data}"},
            "1 thread",
            "Memory/huge-event",
            "Write_peak",
            1,
            false});
   Publish({"figures",
            {"`ReadNext` of it: peak memory over its serialised size", "`TKey::ReadObj`: {ReadObj_peak}", "{data}"},
            "1 thread",
            "Memory/huge-event",
            "ReadNext_peak",
            1,
            false});
}

} // namespace bench
} // namespace md
