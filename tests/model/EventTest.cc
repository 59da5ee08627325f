/*
 * Checks an event as the owner of its counters and trigger: look-up by id, erasing, adoption,
 * copying and moving. Counters are held by pointer, and whichever way they leave the list (erase,
 * clear, move assignment over them or the end of the event) they are deleted, which a counting
 * subclass makes visible. Copies take over the time stamp, and moves hand over the counter objects
 * themselves.
 */
#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Lists the ids in list order, so one comparison covers which counters are left and their order.
std::vector<md::ID> CounterIds(const md::Event& event)
{
   std::vector<md::ID> ids;
   for (md::Event::ConstIterator it = event.CountersBegin(); it != event.CountersEnd(); ++it)
      ids.push_back((*it)->GetId());
   return ids;
}

/// A counter that tells when it is destroyed, to see that the event deletes what it adopted.
class WatchedCounter : public md::Counter {
public:
   // Keeps a reference, so the count must outlive the counter. The tests declare it before the
   // event, which is therefore destroyed first.
   WatchedCounter(md::ID id, int& destroyed) : md::Counter(id), fDestroyed(destroyed) {}
   // Runs even when the event deletes through a pointer to md::Counter, because the destructor is
   // virtual.
   ~WatchedCounter() override { ++fDestroyed; }

private:
   int& fDestroyed;
};

TEST(Event, StartValues)
{
   // Being const, it also shows that these getters can be called on a const event.
   const md::Event event;
   EXPECT_EQ(event.GetId(), 4294967295u);
   EXPECT_EQ(event.CountersSize(), 0u);
   EXPECT_EQ(event.HasCounters(), 0u);
   EXPECT_EQ(event.GetTrigger().Type(), md::Trigger::eNone);
   EXPECT_EQ(event.GetTrigger().GetT3Algorithm(), "");
   EXPECT_EQ(md::Event(7).GetId(), 7u);
}

TEST(Event, CountersWithOneIdAreDistinctAndTheFirstIsFound)
{
   md::Event event;
   md::Counter* first = event.MakeCounter(3);
   md::Counter* second = event.MakeCounter(3);
   EXPECT_NE(first, second);
   EXPECT_EQ(first->GetId(), 3u);
   EXPECT_EQ(event.GetCounter(3), first);
   EXPECT_EQ(event.HasCounter(3), first);
   EXPECT_EQ(event.CountersSize(), 2u);
   EXPECT_EQ(event.HasCounters(), 2u);
   EXPECT_EQ(event.GetCounter(9), nullptr);
   EXPECT_EQ(event.HasCounter(9), nullptr);
   // With the first gone, the same id now leads to the second: duplicates are hidden, not lost.
   event.EraseCounter(event.CountersBegin());
   EXPECT_EQ(event.GetCounter(3), second);
}

TEST(Event, EraseKeepsTheOthersInOrder)
{
   md::Event event;
   for (md::ID id : {1, 2, 3, 4})
      event.MakeCounter(id);
   event.EraseCounter(event.CountersBegin());
   EXPECT_EQ(CounterIds(event), (std::vector<md::ID>{2, 3, 4}));
   // The end iterator and empty ranges, in the middle or at the end, are accepted and change
   // nothing.
   event.EraseCounter(event.CountersEnd());
   event.EraseCounters(event.CountersBegin() + 1, event.CountersBegin() + 1);
   event.EraseCounters(event.CountersEnd(), event.CountersEnd());
   EXPECT_EQ(CounterIds(event), (std::vector<md::ID>{2, 3, 4}));
   event.EraseCounters(event.CountersBegin() + 1, event.CountersEnd());
   EXPECT_EQ(CounterIds(event), (std::vector<md::ID>{2}));
   event.EraseCounters(event.CountersBegin(), event.CountersEnd());
   EXPECT_EQ(event.CountersSize(), 0u);
   event.MakeCounter(5);
   event.ClearCounters();
   EXPECT_EQ(event.HasCounters(), 0u);
   // Clearing an event that is already empty is allowed.
   event.ClearCounters();
   EXPECT_EQ(event.CountersSize(), 0u);
}

TEST(Event, AdoptsTheCounterItIsGiven)
{
   int destroyed = 0;
   md::Event event;
   // There is no delete in this test: from AddCounter on, the counter belongs to the event, and
   // deleting it here as well would free it twice.
   auto* adopted = new WatchedCounter(8, destroyed);
   event.AddCounter(adopted);
   EXPECT_EQ(event.GetCounter(8), adopted);
   EXPECT_EQ(event.CountersSize(), 1u);
   event.ClearCounters();
   EXPECT_EQ(destroyed, 1);

   event.AddCounter(new WatchedCounter(1, destroyed));
   event.AddCounter(new WatchedCounter(2, destroyed));
   // The count goes from 1 to 2 here, to 3 with the range below and to 4 when the scoped event
   // ends.
   event.EraseCounter(event.CountersBegin());
   EXPECT_EQ(destroyed, 2);
   event.EraseCounters(event.CountersBegin(), event.CountersEnd());
   EXPECT_EQ(destroyed, 3);

   {
      md::Event scoped;
      scoped.AddCounter(new WatchedCounter(1, destroyed));
   }
   EXPECT_EQ(destroyed, 4);
}

TEST(Event, AddCounterIgnoresNull)
{
   md::Event event;
   event.MakeCounter(1);
   event.AddCounter(nullptr);
   EXPECT_EQ(event.CountersSize(), 1u);
   EXPECT_EQ(event.GetCounter(2), nullptr); // a look-up walks every element: a null one would crash it
}

TEST(Event, ACopyCarriesTheSourcesTimeStampNotTheClock)
{
   md::Event source(3);
   // A fixed time long past, so a copy that took the current time instead would differ.
   source.SetUTCtime(1000);
   const md::Event::UTCTime stamp = source.GetUTCtime();
   const std::string date = source.GetUTCdate();
   const md::Event constructed(source);
   md::Event assigned;
   assigned = source;
   // The elements of the braced list must have one type; without the cast they would be a const
   // and a non-const pointer.
   for (const md::Event* copy : {&constructed, static_cast<const md::Event*>(&assigned)}) {
      EXPECT_EQ(copy->GetUTCtime(), stamp);
      EXPECT_EQ(copy->GetUTCdate(), date);
      EXPECT_EQ(copy->GetId(), 3u);
   }
}

TEST(Event, GetTriggerChangesTheEventsOwnTrigger)
{
   md::Event event;
   event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc7);
   // The trigger's id 5 comes from the number after "Id:" in this string; no setter is called for
   // it.
   event.GetTrigger().SetT3Algorithm("#OCC7#Id:5#Counters:0#");
   const md::Event& constEvent = event;
   EXPECT_EQ(constEvent.GetTrigger().OccupancyLevel(), md::Trigger::eOcc7);
   EXPECT_EQ(constEvent.GetTrigger().GetId(), 5);
   // The const and the non-const getter give the same object, not a copy.
   EXPECT_EQ(&constEvent.GetTrigger(), &event.GetTrigger());
}

TEST(Event, AMoveTakesTheCountersThemselvesAndKeepsTheTargetsTObjectState)
{
   int destroyed = 0;
   md::Event source(9);
   source.SetUTCtime(2000);
   source.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc3);
   source.GetTrigger().SetT3Algorithm("#OCC3#Id:4#Counters:2#");
   // These pointers are kept to show that the move passes on the same counter objects: a copy
   // would have the ids but other addresses.
   md::Counter* first = source.MakeCounter(1);
   md::Counter* second = source.MakeCounter(2);
   const md::Event::UTCTime stamp = source.GetUTCtime();
   const std::string date = source.GetUTCdate();

   md::Event target(1);
   target.AddCounter(new WatchedCounter(7, destroyed));
   // The unique id belongs to the TObject base. The source never sets one, so 55 after the
   // assignment shows that the target's was left alone.
   target.SetUniqueID(55);
   target = std::move(source);
   EXPECT_EQ(destroyed, 1); // the target's own counters are gone
   ASSERT_EQ(target.CountersSize(), 2u);
   EXPECT_EQ(target.GetCounter(1), first);
   EXPECT_EQ(target.GetCounter(2), second);
   // C++ in general leaves a moved-from object's value open; the event goes further and is empty
   // afterwards.
   EXPECT_EQ(source.CountersSize(), 0u);
   EXPECT_EQ(target.GetId(), 9u);
   EXPECT_EQ(target.GetUTCtime(), stamp);
   EXPECT_EQ(target.GetUTCdate(), date);
   EXPECT_EQ(target.GetTrigger().OccupancyLevel(), md::Trigger::eOcc3);
   EXPECT_EQ(target.GetTrigger().GetT3Algorithm(), "#OCC3#Id:4#Counters:2#");
   EXPECT_EQ(target.GetTrigger().GetId(), 4);
   EXPECT_EQ(target.GetUniqueID(), 55u);

   target.SetUniqueID(66);
   md::Event constructed(std::move(target));
   EXPECT_EQ(constructed.GetCounter(2), second);
   EXPECT_EQ(constructed.GetUniqueID(), 0u); // a TObject state of its own, as a copy has
   EXPECT_EQ(target.CountersSize(), 0u);

   md::Event& alias = constructed;
   // Assigning an event to itself by move must keep its counters: clearing the target first would
   // delete both.
   constructed = std::move(alias);
   EXPECT_EQ(constructed.GetCounter(1), first);
   EXPECT_EQ(constructed.CountersSize(), 2u);
}

} // namespace
