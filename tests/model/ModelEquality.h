/*
 * Compares two event trees through one overload of ExpectEqualTree per type, going from the event
 * through counters, modules, channels and signals down to single samples. Lists of pointers pass
 * through Collect and ExpectEqualChildren, which pairs elements by position and calls the overload
 * for their type. Differences are reported as gtest failures at the place where they occur, and
 * most comparisons go on after one, so a single run can show several.
 */
#ifndef MD_TESTS_MODEL_EQUALITY_H
#define MD_TESTS_MODEL_EQUALITY_H

// Member-by-member comparison of two event trees, children in list order, for trees that must share
// nothing: every pair of children is also checked to be two distinct objects. Several getters of the
// model are not const, so the trees are taken by non-const reference; nothing here changes them.

#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace md {
namespace test {

/// Doubles are compared bit for bit: a NaN read back equals the NaN written, and -0.0 differs from 0.0.
inline void ExpectSameBits(double expected, double actual)
{
   EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(double)), 0) << "expected " << expected << ", got " << actual;
}

// Declared up front: the child comparison below calls them for every level.
inline void ExpectEqualTree(const RawSample& expected, const RawSample& actual);
inline void ExpectEqualTree(const Signal& expected, const Signal& actual);
inline void ExpectEqualTree(const Trace<char>& expected, const Trace<char>& actual);
inline void ExpectEqualTree(Channel& expected, Channel& actual);
inline void ExpectEqualTree(Module& expected, Module& actual);
inline void ExpectEqualTree(Counter& expected, Counter& actual);
inline void ExpectEqualTree(const Trigger& expected, const Trigger& actual);
inline void ExpectEqualTree(Event& expected, Event& actual);

inline void ExpectEqualTree(const RawSample& expected, const RawSample& actual)
{
   // Equal addresses mean the trees share this object. The values would then agree trivially, so
   // the address is checked first at every level.
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetTimeBin(), expected.GetTimeBin());
   EXPECT_EQ(actual.GetSample(), expected.GetSample());
}

// Works for lists whose elements are pointers. The overloads live in md::test but the model types
// in md, so argument-dependent lookup does not find them: an overload has to be declared above
// this template to be usable in it.
template <typename List>
void ExpectEqualChildren(const List& expected, const List& actual)
{
   // Guards the indexing below. A fatal failure leaves this function only; the caller goes on with
   // its next comparison.
   ASSERT_EQ(actual.size(), expected.size());
   for (std::size_t i = 0; i < expected.size(); ++i) {
      // Traces nest, so a failure deep in the tree lists the position at each level, such as child
      // #0 inside child #2.
      SCOPED_TRACE(testing::Message() << "child #" << i);
      ASSERT_NE(expected[i], nullptr);
      ASSERT_NE(actual[i], nullptr);
      // A const vector of pointers still gives access to non-const objects, which the overloads
      // for Channel, Module and Counter need.
      ExpectEqualTree(*expected[i], *actual[i]);
   }
}

// Copies the pointers of a range into a vector, which offers the size() and [] that
// ExpectEqualChildren uses. The objects pointed to are not copied, so the check for distinct
// addresses still sees the trees' own children.
template <typename It>
std::vector<typename std::iterator_traits<It>::value_type> Collect(It first, It last)
{
   return std::vector<typename std::iterator_traits<It>::value_type>(first, last);
}

inline void ExpectEqualTree(const Signal& expected, const Signal& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetGPS(), expected.GetGPS());
   EXPECT_EQ(actual.GetChannel(), expected.GetChannel());
   ExpectEqualChildren(Collect(expected.Begin(), expected.End()), Collect(actual.Begin(), actual.End()));
}

inline void ExpectEqualTree(const Trace<char>& expected, const Trace<char>& actual)
{
   EXPECT_NE(&expected, &actual);
   // Built from iterator pairs, the strings keep zero characters in the middle and also differ
   // when the lengths do.
   EXPECT_EQ(std::string(actual.Begin(), actual.End()), std::string(expected.Begin(), expected.End()));
   ExpectSameBits(expected.GetBinning(), actual.GetBinning());
   EXPECT_EQ(actual.GetStart(), expected.GetStart());
   EXPECT_EQ(actual.GetStop(), expected.GetStop());
}

inline void ExpectEqualTree(Channel& expected, Channel& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetId(), expected.GetId());
   EXPECT_EQ(actual.GetWindowsOn(), expected.GetWindowsOn());
   ExpectEqualTree(expected.GetSignal(), actual.GetSignal());
   // The traces sit in pairs by value, not behind pointers, so they need this loop of their own.
   // Checking the size first keeps the index valid for both lists.
   const auto& wanted = expected.GetTimes();
   const auto& got = actual.GetTimes();
   ASSERT_EQ(got.size(), wanted.size());
   for (std::size_t i = 0; i < wanted.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "timed trace #" << i);
      EXPECT_EQ(got[i].first, wanted[i].first);
      ExpectEqualTree(wanted[i].second, got[i].second);
   }
}

inline void ExpectEqualTree(Module& expected, Module& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetId(), expected.GetId());
   EXPECT_EQ(actual.HasT1(), expected.HasT1());
   EXPECT_EQ(actual.GetLTS(), expected.GetLTS());
   EXPECT_EQ(actual.GetMask(), expected.GetMask());
   // One comparison covers length and values, and gtest prints both lists if they differ.
   EXPECT_EQ(actual.GetIntegrator(), expected.GetIntegrator());
   ExpectSameBits(expected.GetPosition().X, actual.GetPosition().X);
   ExpectSameBits(expected.GetPosition().Y, actual.GetPosition().Y);
   ExpectSameBits(expected.GetPosition().Z, actual.GetPosition().Z);
   ExpectEqualChildren(Collect(expected.RawSignalBegin(), expected.RawSignalEnd()),
                       Collect(actual.RawSignalBegin(), actual.RawSignalEnd()));
   ExpectEqualChildren(Collect(expected.ChannelsBegin(), expected.ChannelsEnd()),
                       Collect(actual.ChannelsBegin(), actual.ChannelsEnd()));
}

inline void ExpectEqualTree(Counter& expected, Counter& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetId(), expected.GetId());
   EXPECT_EQ(actual.GetT3Delay(), expected.GetT3Delay());
   EXPECT_EQ(actual.GetOffset(), expected.GetOffset());
   EXPECT_EQ(actual.GetWindow(), expected.GetWindow());
   // Arguments of ExpectSameBits are in the order expected, actual, the reverse of the EXPECT_EQ
   // lines around it; swapped, the message would name the wrong value.
   ExpectSameBits(expected.GetActiveArea(), actual.GetActiveArea());
   EXPECT_EQ(actual.GetReconstructedMuons(), expected.GetReconstructedMuons());
   EXPECT_EQ(actual.GetCorrectedMuons(), expected.GetCorrectedMuons());
   ExpectEqualChildren(Collect(expected.ModulesBegin(), expected.ModulesEnd()),
                       Collect(actual.ModulesBegin(), actual.ModulesEnd()));
}

// Compares the parsed id as well as the string it comes from, so a tree where the two no longer
// agree is noticed.
inline void ExpectEqualTree(const Trigger& expected, const Trigger& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.Type(), expected.Type());
   EXPECT_EQ(actual.OccupancyLevel(), expected.OccupancyLevel());
   EXPECT_EQ(actual.GetT3Sec(), expected.GetT3Sec());
   EXPECT_EQ(actual.GetT3Mic(), expected.GetT3Mic());
   EXPECT_EQ(actual.GetT3Algorithm(), expected.GetT3Algorithm());
   EXPECT_EQ(actual.GetId(), expected.GetId());
}

// Entry point for a whole tree. Counters are matched by position, so the same counters in another
// order count as different.
inline void ExpectEqualTree(Event& expected, Event& actual)
{
   EXPECT_NE(&expected, &actual);
   EXPECT_EQ(actual.GetId(), expected.GetId());
   EXPECT_EQ(actual.GetUTCtime(), expected.GetUTCtime());
   EXPECT_EQ(actual.GetUTCdate(), expected.GetUTCdate());
   ExpectEqualTree(expected.GetTrigger(), actual.GetTrigger());
   ExpectEqualChildren(Collect(expected.CountersBegin(), expected.CountersEnd()),
                       Collect(actual.CountersBegin(), actual.CountersEnd()));
}

} // namespace test
} // namespace md

#endif
