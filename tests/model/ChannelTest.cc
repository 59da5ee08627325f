/*
 * Checks what a channel holds when new, what its setters keep, and how HasSignal follows the
 * samples of the signal inside it. The signal is reached by reference and changed in place, while
 * the timed traces are handed over as a whole list and copied.
 */
#include "MdCommon/CommonMdChannel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TimedTraces = std::vector<std::pair<unsigned int, md::Trace<char>>>;

TEST(Channel, DefaultAndIdConstructorsDifferOnlyInTheId)
{
   // Without an id the channel gets 4294967295, the largest 32-bit unsigned value, which is also
   // the start value of the signal's GPS.
   md::Channel channels[] = {md::Channel(), md::Channel(7)};
   const md::ID ids[] = {4294967295u, 7};
   for (int i = 0; i < 2; ++i) {
      md::Channel& channel = channels[i];
      EXPECT_EQ(channel.GetId(), ids[i]);
      EXPECT_EQ(channel.GetWindowsOn(), 0u);
      EXPECT_TRUE(channel.GetTimes().empty());
      EXPECT_TRUE(channel.HasSignal());
      EXPECT_EQ(channel.GetSignal().GetGPS(), 4294967295u);
      EXPECT_EQ(channel.GetSignal().GetChannel(), -1);
   }
}

TEST(Channel, HasSignalIsTrueExactlyWhenTheSignalIsEmpty)
{
   md::Channel channel(1);
   EXPECT_TRUE(channel.HasSignal());
   channel.GetSignal().AddSample(1, 2);
   EXPECT_FALSE(channel.HasSignal());
   // The answer is not stored: it changes with the sample list, after AddSample as after
   // ClearSignal.
   EXPECT_EQ(channel.HasSignal(), channel.GetSignal().IsEmpty());
   channel.GetSignal().ClearSignal();
   EXPECT_TRUE(channel.HasSignal());
}

TEST(Channel, SettersStoreAnyValue)
{
   md::Channel channel;
   channel.SetId(200); // outside the documented 1-64: nothing checks it
   channel.SetWindowsOn(0xFFFFFFFFu);
   EXPECT_EQ(channel.GetId(), 200u);
   EXPECT_EQ(channel.GetWindowsOn(), 0xFFFFFFFFu);
}

TEST(Channel, SetTimesKeepsItsOwnCopy)
{
   TimedTraces times;
   times.emplace_back(5, md::Trace<char>(3, 1.0, 2));
   times.emplace_back(9, md::Trace<char>(1, 0.5));
   md::Channel channel;
   channel.SetTimes(times);
   // Changes both an element and the length of the source list, so sharing either would show in
   // the channel.
   times[0].second[0] = 7;
   times.pop_back();
   ASSERT_EQ(channel.GetTimes().size(), 2u);
   EXPECT_EQ(channel.GetTimes()[0].first, 5u);
   EXPECT_TRUE(channel.GetTimes()[0].second == md::Trace<char>(3, 1.0, 2));
   EXPECT_EQ(channel.GetTimes()[1].first, 9u);

   // A new list replaces the old one; an empty one leaves nothing behind.
   channel.SetTimes(TimedTraces());
   EXPECT_TRUE(channel.GetTimes().empty());
}

} // namespace
