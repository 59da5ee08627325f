/*
 * Flattens the sample objects behind a module's or signal's pointer list into plain caller
 * buffers. Both record copies go through one template, since either list yields RawSample
 * pointers. TimeBins gives the width to allocate before ChannelMatrix fills the cells.
 */
#include "MdArrays.h"

#include <algorithm>

namespace md {
namespace Arrays {
namespace {

template <typename Iterator>
std::size_t CopyRecords(Iterator begin, Iterator end, SampleRecord* records, std::size_t capacity)
{
   const std::size_t count = static_cast<std::size_t>(end - begin);
   // A null buffer counts as capacity 0, so such a call only asks for the count. With 5 samples
   // and capacity 3, 3 are copied and 5 returned.
   const std::size_t copied = std::min(count, records ? capacity : 0);
   for (std::size_t i = 0; i < copied; ++i, ++begin) {
      records[i].fTimeBin = (*begin)->GetTimeBin();
      records[i].fSample = (*begin)->GetSample();
   }
   return count;
}

} // namespace

std::size_t RawSamples(const Module& module, SampleRecord* records, std::size_t capacity)
{
   return CopyRecords(module.RawSignalBegin(), module.RawSignalEnd(), records, capacity);
}

std::size_t Samples(const Signal& signal, SampleRecord* records, std::size_t capacity)
{
   return CopyRecords(signal.begin(), signal.end(), records, capacity);
}

std::size_t TimeBins(const Module& module)
{
   std::size_t bins = 0;
   for (Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it)
      bins = std::max<std::size_t>(bins, static_cast<std::size_t>((*it)->GetTimeBin()) + 1);
   return bins;
}

std::size_t ChannelMatrix(const Module& module, bool* cells, std::size_t bins)
{
   if (!cells)
      bins = 0; // no matrix: every sample is left out
   // For null cells bins is 0 here, so the range is empty.
   std::fill(cells, cells + kChannels * bins, false);
   std::size_t left = 0;
   for (Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it) {
      const std::size_t bin = (*it)->GetTimeBin();
      // Without this check a late bin would spill into the next row: with 10 bins, bit 0 at bin 12
      // would mark bit 1 at bin 2.
      if (bin >= bins) {
         ++left;
         continue;
      }
      // Only the set bits are visited: most samples of a module carry few channels, or none.
      for (ULong64_t rest = (*it)->GetSample(); rest != 0; rest &= rest - 1)
         cells[static_cast<std::size_t>(__builtin_ctzll(rest)) * bins + bin] = true;
   }
   return left;
}

} // namespace Arrays
} // namespace md
