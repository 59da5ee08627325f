#ifndef MD_BENCHMARKS_DATASETS_H
#define MD_BENCHMARKS_DATASETS_H

// The data the figures are measured on: files of distinct events, larger in all than the processor's
// cache, written on first use into the temporary folder and removed when the program ends. Events of
// one data set all differ (SyntheticEvent.h, a seed each), so that no read finds another's bytes in the
// cache, and the variants of a figure read different files of the same shape in the same round.

#include "BenchmarkKit.h"

#include <memory>
#include <string>
#include <vector>

namespace md {
namespace bench {

/// Event files of one shape and their sizes.
class Dataset {
public:
   /// `files` files of `eventsPerFile` events of `size` each, every event from a seed of its own.
   Dataset(EventSize size, unsigned int files, unsigned int eventsPerFile, std::uint64_t firstSeed);

   const std::vector<std::string>& Names() const { return fNames; }
   const std::string& Name(std::size_t file) const { return fNames[file % fNames.size()]; }
   std::size_t Files() const { return fNames.size(); }
   unsigned int EventsPerFile() const { return fEventsPerFile; }
   unsigned long long Events() const { return static_cast<unsigned long long>(fEventsPerFile) * fNames.size(); }
   /// Bytes of the files on disk, and of their events serialised (what ROOT decompresses them to).
   double StoredBytes() const { return fStoredBytes; }
   double SerialisedBytes() const { return fSerialisedBytes; }
   /// "8 files x 200 reference events, 203 MB (1,240 MB serialised)"
   std::string Describe() const;
   /// The same for `files` of its files, as read by one variant in one round.
   std::string DescribeFiles(std::size_t files) const;

private:
   EventSize fSize;
   unsigned int fEventsPerFile;
   std::vector<std::unique_ptr<ScratchFile>> fFiles;
   std::vector<std::string> fNames;
   double fStoredBytes = 0;
   double fSerialisedBytes = 0;
};

/// 8 files of 200 reference events (203 MB): the reads of one event at a time, and the walk over many
/// files.
const Dataset& ReferenceFiles();
/// 8 files of 12,500 small events (93 MB): the reads of one small event at a time.
const Dataset& SmallFiles();
/// 1 file of 2,000 reference events (254 MB), and 1 file of 100,000 small ones (93 MB): one file on
/// many threads.
const Dataset& BigReferenceFile();
const Dataset& BigSmallFile();

/// Distinct events in memory, for the writes: `count` events of `size` from consecutive seeds, built on
/// first use and kept until the program ends. Two sets of one size hold different events.
const std::vector<std::unique_ptr<Event>>& EventsInMemory(EventSize size, unsigned int set);
/// How many events a set holds: 200 reference events, 12,500 small ones.
unsigned int EventsPerSet(EventSize size);

} // namespace bench
} // namespace md

#endif
