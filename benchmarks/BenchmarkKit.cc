#include "BenchmarkKit.h"

#include "MdFile.h"
#include "SyntheticEvent.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace md {
namespace bench {

const char* SizeName(EventSize size)
{
   return size == EventSize::eReference ? "reference" : "small";
}

void Fill(Event& event, EventSize size)
{
   if (size == EventSize::eReference)
      FillReferenceEvent(event);
   else
      FillSmallEvent(event);
}

namespace {

std::string TempFolder()
{
   const char* dir = std::getenv("TMPDIR");
   return dir && *dir ? dir : "/tmp";
}

} // namespace

ScratchFile::ScratchFile(const std::string& stem)
{
   static unsigned int count = 0;
   fPath =
      TempFolder() + "/mdbench-" + stem + "." + std::to_string(::getpid()) + "." + std::to_string(++count) + ".root";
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

std::vector<double> TimeInTurn(const std::vector<std::function<void()>>& contenders, std::size_t first)
{
   std::vector<double> seconds(contenders.size(), 0.0);
   for (std::size_t i = 0; i < contenders.size(); ++i) {
      const std::size_t which = (first + i) % contenders.size();
      seconds[which] = Seconds(contenders[which]);
   }
   return seconds;
}

void Totals::Add(const std::vector<double>& seconds)
{
   for (std::size_t i = 0; i < fSeconds.size(); ++i)
      fSeconds[i] += seconds[i];
}

Totals RunInTurn(benchmark::State& state, const std::vector<std::function<void()>>& contenders, int warmUp,
                 const std::function<void()>& beforeEach)
{
   for (int i = 0; i < warmUp; ++i) {
      beforeEach();
      TimeInTurn(contenders, 0);
   }
   Totals totals(contenders.size());
   std::size_t first = 0; // state.iterations() stays 0 inside the loop
   for (auto _ : state) {
      beforeEach();
      const std::vector<double> seconds = TimeInTurn(contenders, first);
      first = (first + 1) % contenders.size();
      totals.Add(seconds);
      state.SetIterationTime(seconds[0]);
   }
   return totals;
}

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
         File file(path.c_str(), File::eRecreate);
         for (int i = 0; i < 3; ++i)
            file.Write(event);
      }
      File file(path.c_str(), File::eRead);
      while (file.ReadNext(event) != File::eEnd) {
      }
   }
}

} // namespace bench
} // namespace md
