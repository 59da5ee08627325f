/*
 * Builds the event files that the read benchmarks work on and the events kept in memory for the
 * writes. The Dataset constructor writes one scratch file after another, then measures each on
 * disk and reopens it to add up the object lengths of its keys. The accessor functions below hold
 * their data in function-local statics, so a set is built at the first call and every later caller
 * shares it.
 */
#include "Datasets.h"

#include "MdFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <iostream>

namespace md {
namespace bench {

namespace {

/// The bytes the events of `name` take serialised: what ROOT decompresses them to.
double SerialisedBytesOf(const std::string& name)
{
   TFile file(name.c_str(), "read");
   double bytes = 0;
   for (TObject* entry : *file.GetListOfKeys())
      bytes += static_cast<TKey*>(entry)->GetObjlen();
   return bytes;
}

} // namespace

Dataset::Dataset(EventSize size, unsigned int files, unsigned int eventsPerFile, std::uint64_t firstSeed)
   : fSize(size), fEventsPerFile(eventsPerFile)
{
   std::cerr << "mdevent_benchmarks: writing " << files << (files == 1 ? " file" : " files") << " of "
             << Count(eventsPerFile) << " " << SizeName(size) << " events\n";
   std::uint64_t seed = firstSeed;
   for (unsigned int f = 0; f < files; ++f) {
      fFiles.emplace_back(new ScratchFile(std::string("data-") + SizeName(size)));
      fNames.push_back(fFiles.back()->Path());
      {
         // The inner scope destroys the File before Size() and SerialisedBytesOf look at the path.
         File file(fNames.back().c_str(), File::eRecreate);
         for (unsigned int i = 0; i < eventsPerFile; ++i) {
            Event event;
            // The seed runs on across files: with 200 events from 1000000, the second file starts
            // at 1000200.
            Fill(event, size, seed++);
            file.Write(event);
         }
      }
      fStoredBytes += static_cast<double>(fFiles.back()->Size());
      fSerialisedBytes += SerialisedBytesOf(fNames.back());
   }
}

std::string Dataset::Describe() const
{
   return DescribeFiles(fNames.size());
}

std::string Dataset::DescribeFiles(std::size_t files) const
{
   // Sizes are prorated, not summed over particular files: 2 of 8 files count as 0.25 of the
   // totals. The set must hold at least one file.
   const double share = static_cast<double>(files) / static_cast<double>(fNames.size());
   return (files == 1 ? std::string("1 file") : std::to_string(files) + " files") + " x " + Count(fEventsPerFile) +
          " " + SizeName(fSize) + " events, " + Megabytes(fStoredBytes * share) + " (" +
          Megabytes(fSerialisedBytes * share) + " serialised)";
}

// Seeds: every data set draws its events from a range of its own.
const Dataset& ReferenceFiles()
{
   static const Dataset data(EventSize::eReference, 8, 200, 1000000);
   return data;
}

const Dataset& SmallFiles()
{
   static const Dataset data(EventSize::eSmall, 8, 12500, 2000000);
   return data;
}

const Dataset& BigReferenceFile()
{
   static const Dataset data(EventSize::eReference, 1, 2000, 3000000);
   return data;
}

const Dataset& BigSmallFile()
{
   static const Dataset data(EventSize::eSmall, 1, 100000, 4000000);
   return data;
}

unsigned int EventsPerSet(EventSize size)
{
   return size == EventSize::eReference ? 200 : 12500;
}

const std::vector<std::unique_ptr<Event>>& EventsInMemory(EventSize size, unsigned int set)
{
   static std::vector<std::unique_ptr<Event>> sets[2][2];
   // Only the parity of `set` counts, so set 2 returns the events of set 0.
   std::vector<std::unique_ptr<Event>>& events = sets[size == EventSize::eReference ? 0 : 1][set % 2];
   if (events.empty()) {
      const unsigned int count = EventsPerSet(size);
      // Set 1 starts at seed 5100000, well past the 12,500 seeds that set 0 can use.
      const std::uint64_t first = 5000000 + (set % 2) * 100000;
      for (unsigned int i = 0; i < count; ++i) {
         events.emplace_back(new Event);
         Fill(*events.back(), size, first + i);
      }
   }
   return events;
}

} // namespace bench
} // namespace md
