// Copies of modules and signals into caller-provided buffers, as the Python package's arrays get them.

#include "MdArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<unsigned int, ULong64_t>>;

// Turns the first `count` records into pairs, which gtest can compare and print; `count` must not
// exceed the size of `records`.
Pairs AsPairs(const std::vector<md::SampleRecord>& records, std::size_t count)
{
   Pairs pairs;
   for (std::size_t i = 0; i < count; ++i)
      pairs.emplace_back(records[i].fTimeBin, records[i].fSample);
   return pairs;
}

// Fills buffers before a copy. It matches none of the samples stored below, so a record that was
// not written is noticed.
const md::SampleRecord kUntouched = {0xDEADu, 0xDEADBEEFu};

TEST(Arrays, RawSamplesAndSignalSamplesComeInListOrder)
{
   // Bin 7 comes twice and the bins are not ascending, so a copy that sorts or merges samples
   // would fail.
   const Pairs stored = {{7, 1}, {2, 1ULL << 63}, {7, 0xFFFFFFFFFFFFFFFFULL}, {0, 0}};
   md::Module module(1);
   md::Signal signal;
   for (const auto& pair : stored) {
      module.AddRawSample(pair.first, pair.second);
      signal.AddSample(pair.first, pair.second);
   }
   std::vector<md::SampleRecord> records(4, kUntouched);
   EXPECT_EQ(md::Arrays::RawSamples(module, records.data(), records.size()), 4u);
   EXPECT_EQ(AsPairs(records, 4), stored);
   // Without the reset, the second check could pass on what the first copy left behind.
   records.assign(4, kUntouched);
   EXPECT_EQ(md::Arrays::Samples(signal, records.data(), records.size()), 4u);
   EXPECT_EQ(AsPairs(records, 4), stored);
}

TEST(Arrays, AShortBufferIsFilledAsFarAsItGoesAndTheCountStillShows)
{
   md::Module module(1);
   for (unsigned int bin = 0; bin < 5; ++bin)
      module.AddRawSample(bin, 10 + bin);
   std::vector<md::SampleRecord> records(3, kUntouched);
   // The capacity passed is 2 though the vector holds 3: the last record is a guard against
   // writing too far. The result 5 is the number of samples stored, not copied.
   EXPECT_EQ(md::Arrays::RawSamples(module, records.data(), 2), 5u);
   EXPECT_EQ(AsPairs(records, 2), (Pairs{{0, 10}, {1, 11}}));
   EXPECT_EQ(records[2].fTimeBin, kUntouched.fTimeBin);
   // With capacity 0 a null buffer is accepted, so a caller can ask for the count first and then
   // allocate.
   EXPECT_EQ(md::Arrays::RawSamples(module, nullptr, 0), 5u);
   EXPECT_EQ(md::Arrays::Samples(md::Signal(), records.data(), records.size()), 0u);
}

TEST(Arrays, TimeBinsIsOnePastTheLargestTimeBin)
{
   md::Module module(1);
   EXPECT_EQ(md::Arrays::TimeBins(module), 0u);
   module.AddRawSample(9, 0);
   module.AddRawSample(3, 0);
   EXPECT_EQ(md::Arrays::TimeBins(module), 10u);
   // One past this bin needs 33 bits, so the result type must be wider than the time bin's.
   module.AddRawSample(0xFFFFFFFFu, 0);
   EXPECT_EQ(md::Arrays::TimeBins(module), 0x100000000u); // no wrap to 0 at the largest time bin
}

TEST(Arrays, ChannelMatrixSetsOneCellPerBitAndTimeBin)
{
   md::Module module(1);
   module.AddRawSample(2, (1ULL << 0) | (1ULL << 63));
   module.AddRawSample(0, 1ULL << 5);
   module.AddRawSample(2, 1ULL << 5); // a second sample at bin 2: its bits add to the first one's
   module.AddRawSample(4, 1ULL << 1); // beyond the matrix below
   const std::size_t bins = 3;
   // A std::vector<bool> packs its bits and cannot supply the bool* wanted here.
   std::unique_ptr<bool[]> cells(new bool[md::Arrays::kChannels * bins]);
   bool* matrix = cells.get();
   std::fill(matrix, matrix + md::Arrays::kChannels * bins, true); // every cell is overwritten
   // The result counts the samples left out: one, at bin 4.
   EXPECT_EQ(md::Arrays::ChannelMatrix(module, matrix, bins), 1u);

   std::vector<std::pair<std::size_t, std::size_t>> set;
   for (std::size_t bit = 0; bit < md::Arrays::kChannels; ++bit)
      for (std::size_t bin = 0; bin < bins; ++bin)
         if (matrix[bit * bins + bin])
            set.emplace_back(bit, bin);
   EXPECT_EQ(set, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {5, 0}, {5, 2}, {63, 2}}));
   EXPECT_EQ(md::Arrays::ChannelMatrix(module, nullptr, bins), 4u); // no matrix: every sample left out
}

} // namespace
