// The check that every event ROOT reads passes before it is used or destroyed: every child in its lists
// a distinct object of its list's class. Damaged object references make ROOT build trees that break it.

#include "detail/TreeCheck.h"
#include "SampleTrees.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using md::detail::Dismantle;
using md::detail::IsSoundTree;
using md::test::SlotSwap;

class SoundTree : public testing::Test {
protected:
   SoundTree() { md::test::FillEvent(fEvent, 2); }
   md::Counter& CounterAt(int i) { return **(fEvent.CountersBegin() + i); }
   md::Module& ModuleAt(int counter, int i) { return **(CounterAt(counter).ModulesBegin() + i); }

   md::Event fEvent;
};

TEST_F(SoundTree, AnEventAsBuiltPasses)
{
   EXPECT_TRUE(IsSoundTree(fEvent));
   md::Event empty;
   EXPECT_TRUE(IsSoundTree(empty));
}

TEST_F(SoundTree, AnObjectInTwoPlacesFails)
{
   {
      SlotSwap<md::Counter> twice(*(fEvent.CountersBegin() + 1), &CounterAt(0));
      EXPECT_FALSE(IsSoundTree(fEvent));
   }
   {
      // The same module under two counters.
      SlotSwap<md::Module> twice(*CounterAt(1).ModulesBegin(), &ModuleAt(0, 0));
      EXPECT_FALSE(IsSoundTree(fEvent));
   }
   {
      // A raw sample of one module among another module's channel samples.
      md::Module& module = ModuleAt(0, 1);
      md::Signal& signal = (*ModuleAt(0, 0).ChannelsBegin())->GetSignal();
      SlotSwap<md::RawSample> twice(*signal.Begin(), *module.RawSignalBegin());
      EXPECT_FALSE(IsSoundTree(fEvent));
   }
   EXPECT_TRUE(IsSoundTree(fEvent));
}

TEST_F(SoundTree, AnObjectOfAnotherClassOrNoObjectFails)
{
   {
      SlotSwap<md::Counter> other(*fEvent.CountersBegin(), reinterpret_cast<md::Counter*>(&ModuleAt(0, 0)));
      EXPECT_FALSE(IsSoundTree(fEvent));
   }
   {
      SlotSwap<md::Channel> none(*ModuleAt(1, 0).ChannelsBegin(), nullptr);
      EXPECT_FALSE(IsSoundTree(fEvent));
   }
   EXPECT_TRUE(IsSoundTree(fEvent));
}

// The sanitized suite tells a second free of any object, and a leak of one, from what is tested here.
TEST_F(SoundTree, AnUnsoundTreeIsTakenApartFreeingEachObjectOnce)
{
   // Counter 1's slot holds counter 0 a second time; counter 1 itself is then nobody's but this test's.
   std::unique_ptr<md::Counter> outside(*(fEvent.CountersBegin() + 1));
   *(fEvent.CountersBegin() + 1) = &CounterAt(0);
   // A module where a channel should be: freed as the module it is, never as a channel.
   md::Module& module = ModuleAt(0, 1);
   md::Channel*& slot = *ModuleAt(0, 0).ChannelsBegin();
   std::unique_ptr<md::Channel> displaced(slot);
   slot = reinterpret_cast<md::Channel*>(&module);
   ASSERT_FALSE(IsSoundTree(fEvent));
   const std::size_t counters = fEvent.CountersSize();

   Dismantle(fEvent);
   EXPECT_EQ(fEvent.CountersSize(), counters);
   for (auto c = fEvent.CountersBegin(); c != fEvent.CountersEnd(); ++c)
      EXPECT_EQ(*c, nullptr);
   EXPECT_EQ(outside->ModulesSize(), 2u); // not in the tree, so untouched
}

} // namespace
