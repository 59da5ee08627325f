/*
 * Checks the reference-counted handle counted_ptr with a payload type that keeps a static tally of
 * its live instances. The tests construct, copy, assign and release handles, then compare
 * use_count and that tally with the expected ownership. The fixture zeroes the tally before a test
 * and requires zero after it, when the test's local handles are already gone, so a leak fails the
 * test that caused it.
 */
#include "counted_ptr.h"

#include <gtest/gtest.h>

namespace {

/// Counts the live objects, so a test sees exactly when a handle destroys its object.
struct Tracked {
   explicit Tracked(int value) : fValue(value) { ++fLive; }
   virtual ~Tracked() { --fLive; }
   int fValue;
   static int fLive;
};
int Tracked::fLive = 0;

class CountedPtr : public testing::Test {
protected:
   void SetUp() override { Tracked::fLive = 0; }
   void TearDown() override { EXPECT_EQ(Tracked::fLive, 0) << "a handle leaked its object"; }
};

TEST_F(CountedPtr, CopiesShareOneObjectThatTheLastHandleDestroys)
{
   counted_ptr<Tracked> first(new Tracked(5));
   EXPECT_EQ(first.use_count(), 1u);
   {
      counted_ptr<Tracked> second(first);
      EXPECT_EQ(second.get(), first.get());
      EXPECT_EQ(first.use_count(), 2u);
      second->fValue = 6;
   }
   // The end of the inner handle lowers the count from 2 to 1 and must not destroy the object.
   EXPECT_EQ(Tracked::fLive, 1);
   EXPECT_EQ((*first).fValue, 6);
   EXPECT_EQ(first.use_count(), 1u);
}

TEST_F(CountedPtr, EmptyHandlesHoldNothing)
{
   counted_ptr<Tracked> none;
   counted_ptr<Tracked> fromNull(nullptr);
   EXPECT_EQ(none.get(), nullptr);
   EXPECT_FALSE(fromNull);
   EXPECT_EQ(none.use_count(), 0u);
   counted_ptr<Tracked> copy(none);
   EXPECT_EQ(copy.use_count(), 0u);
   none.release(); // releasing nothing is harmless
   EXPECT_EQ(none.get(), nullptr);
}

TEST_F(CountedPtr, AssignmentReleasesTheOldObjectAndSharesTheNew)
{
   counted_ptr<Tracked> target(new Tracked(1));
   counted_ptr<Tracked> source(new Tracked(2));
   counted_ptr<Tracked> alias(source);
   target = source;
   // Object 1 lost its only handle and is gone; object 2 now has target, source and alias, hence
   // the count of 3.
   EXPECT_EQ(Tracked::fLive, 1);
   EXPECT_EQ(target->fValue, 2);
   EXPECT_EQ(source.use_count(), 3u);
   target = alias; // already sharing: nothing changes
   EXPECT_EQ(source.use_count(), 3u);
   target = counted_ptr<Tracked>();
   EXPECT_EQ(source.use_count(), 2u);
}

TEST_F(CountedPtr, SelfAssignmentKeepsTheObject)
{
   counted_ptr<Tracked> handle(new Tracked(3));
   counted_ptr<Tracked>& same = handle;
   // This is the only handle, so dropping the old object before taking the new one would destroy
   // it here.
   handle = same;
   EXPECT_EQ(handle.use_count(), 1u);
   ASSERT_TRUE(handle);
   EXPECT_EQ(handle->fValue, 3);
}

TEST_F(CountedPtr, ReleaseEmptiesOnlyThisHandle)
{
   counted_ptr<Tracked> first(new Tracked(4));
   counted_ptr<Tracked> second(first);
   first.release();
   EXPECT_EQ(first.get(), nullptr);
   EXPECT_EQ(first.use_count(), 0u);
   EXPECT_EQ(Tracked::fLive, 1);
   EXPECT_EQ(second.use_count(), 1u);
   second.release();
   EXPECT_EQ(Tracked::fLive, 0);
   second.release();
   EXPECT_EQ(Tracked::fLive, 0);
}

} // namespace
