// Copies at every level of the tree: equal to their source, made of objects of their own, and
// independent of the source in both directions.

#include "ModelEquality.h"
#include "SampleTrees.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace md::test;

/// How to fill one class from a seed, and how to change a copy of it below its top level.
template <typename T>
struct Tree;

template <>
struct Tree<md::RawSample> {
   static void Fill(md::RawSample& sample, unsigned seed)
   {
      sample.SetTimeBin(seed);
      // Uses the upper bits of the 64-bit sample, so that a copy through a narrower type would
      // show.
      sample.SetSample(0xF000000000000000ULL + seed);
   }
   static void Change(md::RawSample& sample) { sample.SetSample(0); }
   // Tells the last test of this suite whether assignment carries over the unique id and the
   // status bits of the TObject base.
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Signal> {
   static void Fill(md::Signal& signal, unsigned seed) { FillSignal(signal, seed); }
   // Needs a filled signal: FillSignal adds 2 + seed samples, so position 1 exists even for seed
   // 0. One sample is changed in place and another is erased, which exposes shared samples as well
   // as a shared list.
   static void Change(md::Signal& signal)
   {
      (*signal.Begin())->SetSample(0);
      signal.EraseSignal(signal.Begin() + 1);
      signal.SetGPS(0);
   }
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Trace<char>> {
   static void Fill(md::Trace<char>& trace, unsigned seed) { trace = MakeTrace(seed); }
   // Each step differs from what MakeTrace sets for the seed in use: the first value is the seed,
   // there are five values, and the binning is 25 + seed.
   static void Change(md::Trace<char>& trace)
   {
      trace[0] = 99;
      trace.PopBack();
      trace.SetBinning(-1);
   }
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Channel> {
   static void Fill(md::Channel& channel, unsigned seed) { FillChannel(channel, seed); }
   static void Change(md::Channel& channel)
   {
      channel.GetSignal().ClearSignal();
      channel.SetTimes({});
      channel.SetWindowsOn(0);
   }
   // The one true among these specialisations.
   static constexpr bool kTakesTObjectState = true;
};

template <>
struct Tree<md::Module> {
   static void Fill(md::Module& module, unsigned seed) { FillModule(module, seed); }
   // Goes down both branches, raw samples and channels, and changes the first child before erasing
   // the second. FillModule makes at least three raw samples and two channels, so both positions
   // exist.
   static void Change(md::Module& module)
   {
      (*module.RawSignalBegin())->SetSample(0);
      module.EraseRawSignal(module.RawSignalBegin() + 1);
      (*module.ChannelsBegin())->GetSignal().ClearSignal();
      module.EraseChannel(module.ChannelsBegin() + 1);
      module.SetMask(0);
   }
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Counter> {
   static void Fill(md::Counter& counter, unsigned seed) { FillCounter(counter, seed); }
   // Reuses the module's change on the first child, so that a counter copied deeply at its own
   // level but sharing anything further down is noticed too.
   static void Change(md::Counter& counter)
   {
      Tree<md::Module>::Change(**counter.ModulesBegin());
      counter.EraseModule(counter.ModulesBegin() + 1);
      counter.SetActiveArea(0);
   }
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Trigger> {
   static void Fill(md::Trigger& trigger, unsigned seed) { FillTrigger(trigger, seed); }
   static void Change(md::Trigger& trigger)
   {
      trigger.SetType(md::Trigger::eT3);
      trigger.SetT3Algorithm("");
   }
   static constexpr bool kTakesTObjectState = false;
};

template <>
struct Tree<md::Event> {
   static void Fill(md::Event& event, unsigned seed) { FillEvent(event, seed); }
   // Continues the chain: event, counter, module, and from there to the samples of a channel.
   static void Change(md::Event& event)
   {
      Tree<md::Counter>::Change(**event.CountersBegin());
      event.EraseCounter(event.CountersBegin() + 1);
      event.GetTrigger().SetT3Algorithm("");
      event.SetUTCtime(0);
   }
   static constexpr bool kTakesTObjectState = false;
};

template <typename T>
class Ownership : public testing::Test {
protected:
   // Fills depend on the seed alone, so two calls with one seed give equal but separate trees. The
   // tree lives on the heap so that a test can destroy it before looking at its copies.
   static std::unique_ptr<T> Make(unsigned seed)
   {
      std::unique_ptr<T> tree(new T);
      Tree<T>::Fill(*tree, seed);
      return tree;
   }
};

using ModelClasses = testing::Types<md::RawSample, md::Signal, md::Trace<char>, md::Channel, md::Module, md::Counter,
                                    md::Trigger, md::Event>;
// Runs each test below once per listed class. A class added to the list needs its own Tree
// specialisation, or the suite does not compile.
TYPED_TEST_SUITE(Ownership, ModelClasses);

TYPED_TEST(Ownership, CopiesAreEqualTreesOfTheirOwn)
{
   // The this-> is required because the test body is a member of a class template, where names of
   // the dependent base are not found unqualified.
   auto source = this->Make(1);
   TypeParam constructed(*source);
   ExpectEqualTree(*source, constructed);
   TypeParam assigned;
   assigned = *source;
   ExpectEqualTree(*source, assigned);
}

TYPED_TEST(Ownership, ChangingACopyLeavesTheSource)
{
   auto source = this->Make(1);
   // Stands for the untouched source: it is built from the same seed and never copied or changed.
   // A child shared with a copy would make the source differ from it.
   auto reference = this->Make(1);
   TypeParam constructed(*source);
   TypeParam assigned;
   assigned = *source;
   Tree<TypeParam>::Change(constructed);
   Tree<TypeParam>::Change(assigned);
   ExpectEqualTree(*reference, *source);
}

TYPED_TEST(Ownership, ACopyOutlivesItsSource)
{
   auto source = this->Make(1);
   auto reference = this->Make(1);
   TypeParam constructed(*source);
   TypeParam assigned;
   assigned = *source;
   // The copies must not need anything of the source after this. A shared child would now be a
   // dangling pointer.
   source.reset();
   ExpectEqualTree(*reference, constructed);
   ExpectEqualTree(*reference, assigned);
}

TYPED_TEST(Ownership, AssignmentReplacesEveryChildOfTheTarget)
{
   // Each pair is the target's seed, then the source's. For a signal, {2, 0} puts 2 samples over
   // 4, and {0, 2} puts 4 over 2.
   const unsigned pairs[][2] = {{2, 0}, {0, 2}}; // more children replaced by fewer, and the reverse
   for (const auto& seeds : pairs) {
      SCOPED_TRACE(testing::Message() << "seed " << seeds[1] << " over seed " << seeds[0]);
      auto target = this->Make(seeds[0]);
      auto source = this->Make(seeds[1]);
      *target = *source;
      source.reset();
      ExpectEqualTree(*this->Make(seeds[1]), *target);
   }
}

TYPED_TEST(Ownership, SelfAssignmentChangesNothing)
{
   auto tree = this->Make(1);
   // A second name for the same object. An assignment that emptied its target before reading the
   // source would lose the children here.
   const TypeParam& alias = *tree;
   *tree = alias;
   ExpectEqualTree(*this->Make(1), *tree);
}

TYPED_TEST(Ownership, OnlyAChannelTakesOverTheTObjectStateOnAssignment)
{
   constexpr UInt_t kUserBit = BIT(20);
   auto source = this->Make(1);
   source->SetUniqueID(77);
   source->SetBit(kUserBit);

   const TypeParam constructed(*source); // a copy always starts from a fresh TObject
   EXPECT_EQ(constructed.GetUniqueID(), 0u);
   EXPECT_FALSE(constructed.TestBit(kUserBit));

   TypeParam target;
   // Starts from 5 so that three outcomes can be told apart: 77 means taken from the source, 5
   // means left alone, and 0 would mean reset.
   target.SetUniqueID(5);
   target = *source;
   if (Tree<TypeParam>::kTakesTObjectState) {
      EXPECT_EQ(target.GetUniqueID(), 77u);
      EXPECT_TRUE(target.TestBit(kUserBit));
   } else {
      EXPECT_EQ(target.GetUniqueID(), 5u);
      EXPECT_FALSE(target.TestBit(kUserBit));
   }
}

} // namespace
