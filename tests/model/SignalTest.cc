/*
 * Pins how a signal stores its samples and what its fields read before and after changes. Most
 * list tests start from the same three samples, change the signal through its iterators or by
 * clearing it, and compare the flattened result with literal pairs. The remaining cases cover the
 * start values, the signed reading of the channel and assignment.
 */
#include "MdCommon/CommonMdSignal.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

using Samples = std::vector<std::pair<unsigned int, ULong64_t>>;

// Flattens the signal into (time bin, value) pairs, so that one comparison checks count, order and
// content. The iterator yields pointers to samples, hence the double dereference.
Samples Contents(const md::Signal& signal)
{
   Samples contents;
   for (md::Signal::ConstIterator it = signal.Begin(); it != signal.End(); ++it)
      contents.emplace_back((*it)->GetTimeBin(), (*it)->GetSample());
   return contents;
}

// The bins 2, 1, 2 are unsorted and repeated: sorting the samples or merging equal bins would
// change the result.
md::Signal ThreeSamples()
{
   md::Signal signal;
   signal.AddSample(2, 10);
   signal.AddSample(1, 20);
   signal.AddSample(2, 30);
   return signal;
}

TEST(RawSample, ConstructorTakesTimeBinBeforeValue)
{
   // Two different numbers, so that swapped arguments would fail.
   const md::RawSample sample(3, 7);
   EXPECT_EQ(sample.GetTimeBin(), 3u);
   EXPECT_EQ(sample.GetSample(), 7u);

   md::RawSample other;
   EXPECT_EQ(other.GetTimeBin(), 0u);
   EXPECT_EQ(other.GetSample(), 0u);
   other.SetSample(0xFFFFFFFFFFFFFFFFULL);
   other.SetTimeBin(0xFFFFFFFFu);
   EXPECT_EQ(other.GetSample(), 0xFFFFFFFFFFFFFFFFULL);
   EXPECT_EQ(other.GetTimeBin(), 0xFFFFFFFFu);
}

TEST(Signal, StartsEmptyWithAllOnesGpsAndChannel)
{
   const md::Signal signal;
   EXPECT_EQ(signal.Size(), 0u);
   EXPECT_TRUE(signal.IsEmpty());
   EXPECT_EQ(signal.GetGPS(), 4294967295u);
   EXPECT_EQ(signal.GetChannel(), -1);

   const md::Signal given(12, 5);
   EXPECT_EQ(given.GetGPS(), 12u);
   EXPECT_EQ(given.GetChannel(), 5);
   EXPECT_TRUE(given.IsEmpty());
}

TEST(Signal, ChannelReadsBackAsSigned)
{
   // The same 32 bits read as signed: 0xFFFFFFFE is 4294967294, less 2^32 gives -2.
   const std::pair<unsigned int, int> cases[] = {
      {0, 0}, {5, 5}, {0x7FFFFFFFu, INT_MAX}, {0x80000000u, INT_MIN}, {0xFFFFFFFEu, -2}, {0xFFFFFFFFu, -1}};
   md::Signal signal;
   for (const auto& c : cases) {
      signal.SetChannel(c.first);
      EXPECT_EQ(signal.GetChannel(), c.second) << "stored " << c.first;
   }
}

TEST(Signal, KeepsSamplesInInsertionOrderWithRepeatedTimeBins)
{
   md::Signal signal = ThreeSamples();
   EXPECT_EQ(Contents(signal), (Samples{{2, 10}, {1, 20}, {2, 30}}));
   EXPECT_EQ(signal.Size(), 3u);
   EXPECT_FALSE(signal.IsEmpty());
}

TEST(Signal, EraseClosesTheGapInOrder)
{
   md::Signal signal = ThreeSamples();
   signal.EraseSignal(signal.Begin() + 1);
   EXPECT_EQ(Contents(signal), (Samples{{2, 10}, {2, 30}}));

   signal = ThreeSamples();
   // The range is half open: positions 0 and 1 go, position 2 stays.
   signal.EraseSignals(signal.Begin(), signal.Begin() + 2);
   EXPECT_EQ(Contents(signal), (Samples{{2, 30}}));
}

TEST(Signal, EraseOfNothingChangesNothing)
{
   md::Signal signal = ThreeSamples();
   // Equal iterators form an empty range, in the middle as well as at the end.
   signal.EraseSignals(signal.Begin() + 1, signal.Begin() + 1);
   signal.EraseSignals(signal.End(), signal.End());
   signal.EraseSignal(signal.End()); // the end position designates no sample: nothing to erase
   EXPECT_EQ(Contents(signal), (Samples{{2, 10}, {1, 20}, {2, 30}}));
}

TEST(Signal, EraseAllAndClearBothEmpty)
{
   md::Signal erased = ThreeSamples();
   erased.EraseSignals(erased.Begin(), erased.End());
   EXPECT_TRUE(erased.IsEmpty());

   md::Signal cleared = ThreeSamples();
   cleared.ClearSignal();
   EXPECT_TRUE(cleared.IsEmpty());
   cleared.ClearSignal();
   EXPECT_EQ(cleared.Size(), 0u);
   EXPECT_EQ(cleared.GetGPS(), 4294967295u); // clearing touches the samples only
}

TEST(Signal, AssignmentReplacesGpsChannelAndSamples)
{
   // The target starts with other values and a sample of its own, so anything left over from it
   // would show.
   md::Signal target(1, 2);
   target.AddSample(9, 9);
   md::Signal source(3, 4);
   source.AddSample(5, 6);
   source.AddSample(7, 8);
   target = source;
   EXPECT_EQ(target.GetGPS(), 3u);
   EXPECT_EQ(target.GetChannel(), 4);
   EXPECT_EQ(Contents(target), (Samples{{5, 6}, {7, 8}}));
}

} // namespace
