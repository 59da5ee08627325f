// Range-for over the parents walks the same children as their named bounds, in list order, whether the
// parent is const or not.

#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <iterator>
#include <type_traits>
#include <vector>

namespace {

/// The children a range-for visits, the non-const and the const way.
template <typename Child, typename Parent>
std::vector<const Child*> RangeFor(Parent& parent)
{
   std::vector<const Child*> children;
   for (Child* child : parent)
      children.push_back(child);
   // The const reference makes the second loop use the const begin and end. They still hand out
   // pointers to non-const children, as the loop variable requires.
   const Parent& constant = parent;
   std::vector<const Child*> constChildren;
   for (Child* child : constant)
      constChildren.push_back(child);
   // A non-fatal check, because the ASSERT macros return without a value and cannot stand in a
   // function that returns one.
   EXPECT_EQ(children, constChildren);
   return children;
}

// Takes the pointee type from the iterator and adds const, so that iterators over md::Counter*
// give a vector of const md::Counter*, the type RangeFor returns and EXPECT_EQ can compare with.
template <typename Iterator>
auto Walk(Iterator begin, Iterator end)
{
   std::vector<const std::remove_pointer_t<typename std::iterator_traits<Iterator>::value_type>*> children;
   for (Iterator it = begin; it != end; ++it)
      children.push_back(*it);
   return children;
}

TEST(RangeFor, VisitsTheChildrenOfEveryParentInListOrder)
{
   md::Event event;
   md::Counter* counter = nullptr;
   // The ids are out of numerical order so that list order and sorted order differ. After the loop
   // counter points to the last one made, id 9, and only that one gets modules.
   for (md::ID id : {7, 3, 9})
      counter = event.MakeCounter(id);
   md::Module* module = nullptr;
   for (md::ID id : {4, 1})
      module = counter->MakeModule(id);
   for (md::ID id : {64, 2, 33})
      module->MakeChannel(id);
   // The samples go to the middle channel, and their time bins 5 and 1 are again not ascending.
   md::Signal& signal = module->GetChannel(2)->GetSignal();
   signal.AddSample(5, 50);
   signal.AddSample(1, 10);
   module->AddRawSample(8, 80); // raw samples are not the module's range: its channels are

   EXPECT_EQ(RangeFor<md::Counter>(event), Walk(event.CountersBegin(), event.CountersEnd()));
   EXPECT_EQ(RangeFor<md::Module>(*counter), Walk(counter->ModulesBegin(), counter->ModulesEnd()));
   EXPECT_EQ(RangeFor<md::Channel>(*module), Walk(module->ChannelsBegin(), module->ChannelsEnd()));
   EXPECT_EQ(RangeFor<md::RawSample>(signal), Walk(signal.Begin(), signal.End()));
   // Three channels against one raw sample: the size alone tells which list was walked.
   EXPECT_EQ(RangeFor<md::Channel>(*module).size(), 3u);

   std::vector<md::ID> ids;
   for (md::Counter* c : event)
      ids.push_back(c->GetId());
   EXPECT_EQ(ids, (std::vector<md::ID>{7, 3, 9}));
}

TEST(RangeFor, ChangesTheChildrenInPlace)
{
   md::Event event;
   event.MakeCounter(1)->MakeModule(1)->MakeChannel(1)->GetSignal().AddSample(0, 1);
   for (md::Counter* counter : event)
      for (md::Module* module : *counter)
         for (md::Channel* channel : *module)
            for (md::RawSample* sample : channel->GetSignal())
               sample->SetSample(sample->GetSample() + 41);
   // Looks the sample up afresh from the event: 1 + 41 gives 42 only if the loops reached the
   // stored objects and not copies of them.
   EXPECT_EQ((*event.GetCounter(1)->GetModule(1)->GetChannel(1)->GetSignal().Begin())->GetSample(), 42u);
}

} // namespace
