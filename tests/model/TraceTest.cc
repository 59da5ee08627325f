/*
 * Pins the behaviour of a trace of char values together with its three scalars: bin width, start
 * and stop. Much of it concerns the stop, which the trace moves by itself in PushBack and PopBack
 * only under a condition, and which otherwise keeps what it was given. The other cases cover
 * checked access, resetting, swapping, negation, equality and copying. Values are compared as
 * strings, byte by byte.
 */
#include "MdCommon/CommonMdTrace.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace {

using CharTrace = md::Trace<char>;
// Also what 0 - 1 gives in the unsigned size type, which the tests of the wrapped stop rely on.
constexpr CharTrace::SizeType kMaxSize = std::numeric_limits<CharTrace::SizeType>::max();

// Built from the iterator range, so zero bytes count as values and do not end the string.
std::string Values(const CharTrace& trace)
{
   return std::string(trace.Begin(), trace.End());
}

TEST(Trace, Constructors)
{
   const CharTrace empty;
   EXPECT_EQ(empty.GetSize(), 0u);
   EXPECT_EQ(empty.GetBinning(), 0.0);
   EXPECT_EQ(empty.GetStart(), 0u);
   EXPECT_EQ(empty.GetStop(), 0u);

   const CharTrace zeros(4, 0.5);
   EXPECT_EQ(Values(zeros), std::string(4, '\0'));
   EXPECT_EQ(zeros.GetBinning(), 0.5);
   EXPECT_EQ(zeros.GetStart(), 0u);
   EXPECT_EQ(zeros.GetStop(), 4u);

   EXPECT_EQ(Values(CharTrace(4, 0.5, 9)), std::string(4, '\x09'));

   const char values[] = {1, 2, 3};
   const CharTrace copied(3, values, 25.0);
   EXPECT_EQ(Values(copied), "\x01\x02\x03");
   EXPECT_EQ(copied.GetBinning(), 25.0);
   EXPECT_EQ(copied.GetStart(), 0u);
   EXPECT_EQ(copied.GetStop(), 3u);
}

TEST(Trace, StopFollowsOnlyWhileItDesignatesTheLastValue)
{
   // The stop moves when it equals the last index before the change. The first PushBack finds no
   // last index and leaves 0; the second finds the stop at last index 0 and moves it to 1.
   CharTrace filled;
   filled.PushBack(1);
   EXPECT_EQ(filled.GetStop(), 0u);
   filled.PushBack(2);
   EXPECT_EQ(filled.GetStop(), 1u);
   filled.PushBack(3);
   EXPECT_EQ(filled.GetSize(), 3u);
   EXPECT_EQ(filled.GetStop(), 2u);
   filled.PopBack();
   EXPECT_EQ(filled.GetSize(), 2u);
   EXPECT_EQ(filled.GetStop(), 1u);

   CharTrace sized(4, 1.0); // stop one past the last value: the first PushBack leaves it
   sized.PushBack(5);
   EXPECT_EQ(sized.GetSize(), 5u);
   EXPECT_EQ(sized.GetStop(), 4u);
   sized.PushBack(6);
   EXPECT_EQ(sized.GetSize(), 6u);
   EXPECT_EQ(sized.GetStop(), 5u);

   CharTrace elsewhere(4, 1.0);
   // The last index is 3, then 4, then 3 before the three calls, never 1, so the stop stays.
   elsewhere.SetStop(1);
   elsewhere.PushBack(1);
   elsewhere.PopBack();
   elsewhere.PopBack();
   EXPECT_EQ(elsewhere.GetSize(), 3u);
   EXPECT_EQ(elsewhere.GetStop(), 1u);
}

TEST(Trace, PopBackOfTheOnlyValueWrapsTheStop)
{
   // With one value the stop 0 is the last index, so it steps down with the value and wraps below
   // zero.
   CharTrace trace;
   trace.PushBack(7);
   ASSERT_EQ(trace.GetStop(), 0u);
   trace.PopBack();
   EXPECT_EQ(trace.GetSize(), 0u);
   EXPECT_EQ(trace.GetStop(), kMaxSize);
}

TEST(Trace, PopBackOnEmptyDoesNothing)
{
   CharTrace trace;
   trace.SetStart(3);
   // On an empty trace, size minus one wraps to this very value: without a check for emptiness
   // first, PopBack would take the stop for the last index and move it.
   trace.SetStop(kMaxSize);
   trace.PopBack();
   EXPECT_EQ(trace.GetSize(), 0u);
   EXPECT_EQ(trace.GetStart(), 3u);
   EXPECT_EQ(trace.GetStop(), kMaxSize);
}

TEST(Trace, CheckedAndUncheckedAccess)
{
   const char values[] = {4, 5, 6};
   CharTrace trace(3, values, 1.0);
   EXPECT_EQ(trace.At(trace.GetSize() - 1), 6);
   EXPECT_THROW(trace.At(trace.GetSize()), std::out_of_range);
   const CharTrace& constTrace = trace;
   EXPECT_THROW(constTrace.At(kMaxSize), std::out_of_range);
   trace[0] = 9;
   trace.At(1) = 8;
   EXPECT_EQ(constTrace[0], 9);
   EXPECT_EQ(constTrace.At(1), 8);
   EXPECT_EQ(Values(trace), "\x09\x08\x06");
}

TEST(Trace, ClearResetAndSwap)
{
   CharTrace cleared(4, 1.0);
   cleared.ClearTrace();
   EXPECT_EQ(cleared.GetSize(), 0u);
   // Clearing drops the values only, so the stop may lie beyond the size afterwards.
   EXPECT_EQ(cleared.GetStop(), 4u);
   EXPECT_EQ(cleared.GetBinning(), 1.0);

   CharTrace reset(3, 2.0, 1);
   // Overwrites the existing values and keeps the size; without an argument it fills with zero.
   reset.ResetAll(7);
   EXPECT_EQ(Values(reset), "\x07\x07\x07");
   reset.ResetAll();
   EXPECT_EQ(Values(reset), std::string(3, '\0'));
   EXPECT_EQ(reset.GetStop(), 3u);

   const char values[] = {1, 2};
   CharTrace a(2, values, 0.5);
   a.SetStart(1);
   CharTrace b(5, 3.0, 4);
   b.SetStop(2);
   // Taken before the swap, to recognise the block under its new owner.
   const char* aBlock = &a[0];
   a.Swap(b);
   EXPECT_EQ(&b[0], aBlock); // the blocks change owner, nothing is copied
   EXPECT_EQ(Values(a), std::string(5, '\x04'));
   EXPECT_EQ(a.GetBinning(), 3.0);
   EXPECT_EQ(a.GetStart(), 0u);
   EXPECT_EQ(a.GetStop(), 2u);
   EXPECT_EQ(Values(b), "\x01\x02");
   EXPECT_EQ(b.GetBinning(), 0.5);
   EXPECT_EQ(b.GetStart(), 1u);
   EXPECT_EQ(b.GetStop(), 2u);
}

TEST(Trace, NegationWrapsAndKeepsScalars)
{
   // 5 becomes 0xFB, while -128 has no positive counterpart in a signed byte and stays 0x80.
   const char values[] = {5, -128, 0};
   CharTrace trace(3, values, 2.5);
   trace.SetStart(1);
   trace.SetStop(7);
   const CharTrace negated = -trace;
   // The explicit length keeps the trailing zero byte, at which a plain literal would end.
   EXPECT_EQ(Values(negated), std::string("\xFB\x80\x00", 3));
   EXPECT_EQ(negated.GetBinning(), 2.5);
   EXPECT_EQ(negated.GetStart(), 1u);
   EXPECT_EQ(negated.GetStop(), 7u);
   EXPECT_EQ(Values(trace), std::string("\x05\x80\x00", 3));
}

TEST(Trace, EqualityComparesValuesAndAllScalars)
{
   const char values[] = {1, 2, 3};
   const CharTrace base(3, values, 1.0);
   EXPECT_TRUE(CharTrace() == CharTrace());
   EXPECT_TRUE(base == CharTrace(3, values, 1.0));

   struct Case {
      const char* what;
      void (*change)(CharTrace&);
   };
   // Each change alters one property alone. PushBack(0) fits too: the stop is 3 and the last index
   // 2, so only the size and its added value differ.
   const Case differing[] = {
      {"a value", [](CharTrace& t) { t[2] = 4; }},
      {"the size", [](CharTrace& t) { t.PushBack(0); }},
      {"the bin width", [](CharTrace& t) { t.SetBinning(1.5); }},
      {"the start", [](CharTrace& t) { t.SetStart(1); }},
      {"the stop", [](CharTrace& t) { t.SetStop(2); }},
      {"a NaN bin width", [](CharTrace& t) { t.SetBinning(std::numeric_limits<double>::quiet_NaN()); }},
   };
   for (const Case& c : differing) {
      CharTrace changed = base;
      c.change(changed);
      EXPECT_FALSE(changed == base) << c.what;
      EXPECT_TRUE(changed != base) << c.what;
   }

   CharTrace nan = base;
   nan.SetBinning(std::numeric_limits<double>::quiet_NaN());
   // NaN equals nothing, itself included, so even a trace compared with itself is unequal; a
   // shortcut on equal addresses would break this.
   const CharTrace& same = nan;
   EXPECT_FALSE(nan == same);
   EXPECT_TRUE(nan != same);
}

TEST(Trace, CopiesAreEqualAndIndependent)
{
   const char values[] = {1, 2, 3};
   CharTrace source(3, values, 1.0);
   source.SetStart(2);
   CharTrace constructed(source);
   CharTrace assigned;
   assigned = source;
   EXPECT_TRUE(constructed == source);
   EXPECT_TRUE(assigned == source);
   // Changes the source after both copies were made: shared storage would show the 9 in them.
   source[0] = 9;
   source.PushBack(4);
   EXPECT_EQ(Values(constructed), "\x01\x02\x03");
   EXPECT_EQ(Values(assigned), "\x01\x02\x03");
}

} // namespace
