// Random access through the index of positions, the key names it gives without reading an event, and
// how it follows the files and keys when they change; and what a read hands to the caller's event.

#include "FileTestKit.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::TempFile;

/// Files A (two events), E (no keys) and B (one event).
class SixFiles : public testing::Test {
protected:
   SixFiles() : fA("index-a"), fE("index-e"), fB("index-b")
   {
      md::test::WriteFile(fA.Path(), {MakeEvent(1, Trigger::eT3, Trigger::eVoid, 1),
                                      MakeEvent(2, Trigger::eOccupancy, Trigger::eOcc7, 2)});
      md::test::WriteFile(fE.Path(), {});
      md::test::WriteFile(fB.Path(), {MakeEvent(3, Trigger::eNone, Trigger::eVoid, 3)});
   }
   // The leading entry without keys takes no position, while each later one takes exactly one. The
   // seven entries therefore give eight positions: A at 1 and 2, E at 3, B at 4, E at 5 and 6, A
   // at 7 and 8. Position 9 is the end.
   std::vector<std::string> Names() const
   {
      return {fE.Path(), fA.Path(), fE.Path(), fB.Path(), fE.Path(), fE.Path(), fA.Path()};
   }
   TempFile fA;
   TempFile fE;
   TempFile fB;
};

TEST_F(SixFiles, KeyNamesAgreeWithTheSequenceAtEveryPosition)
{
   File sequence(Names());
   File random(Names());
   std::vector<int> results;
   // The walk should stop at position 9. The bound of 100 only keeps a File that never reports the
   // end from hanging the test.
   for (unsigned int position = 1; position < 100; ++position) {
      Event next;
      const int result = sequence.ReadNext(next);
      results.push_back(result);
      // The sentinel shows that the name is written on eOk alone: at position 3, a file without
      // keys, it must survive.
      std::string name = "untouched";
      ASSERT_EQ(random.GetKeyName(position, name), result) << "position " << position;
      EXPECT_EQ(name, result == File::eOk ? next.GetTrigger().GetT3Algorithm() : "untouched");
      if (result == File::eEnd)
         break;
   }
   EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 0, 1, 1, 0, 0, 2}));
   std::string name = "untouched";
   EXPECT_EQ(random.GetKeyName(0, name), File::eEnd);
   // The largest 32-bit position would wrap to 0 if one were added to it, so it is checked beside
   // 0 itself.
   EXPECT_EQ(random.GetKeyName(4294967295u, name), File::eEnd);
   EXPECT_EQ(name, "untouched");
   // Looking up names must not advance the walk, so the counter is still 0 after nine lookups
   // inside and two outside the range.
   EXPECT_EQ(random.GetCycle(), 0);
}

// A walk started at any position goes on as the walk from the start goes on from there, numbered the
// same, whatever files without keys come before, at or after the position.
TEST_F(SixFiles, ASeekStartsTheWalkWhereTheWalkFromTheStartStands)
{
   // Each entry joins the reader's identifier and the stored key name. Position 7 gives identifier
   // 7 with a name holding Id:1, because it is the first event of A met a second time.
   std::vector<std::string> walk;
   File sequence(Names());
   Event event;
   for (int result; (result = sequence.ReadNext(event)) != File::eEnd;)
      walk.push_back(result == File::eOk ? std::to_string(event.GetId()) + " " + event.GetTrigger().GetT3Algorithm()
                                         : "none");
   const unsigned int positions = File(Names()).NumberOfPositions();
   ASSERT_EQ(walk.size(), positions);
   for (unsigned int position = 1; position <= positions; ++position) {
      SCOPED_TRACE("position " + std::to_string(position));
      // A fresh File for each position keeps one seek from influencing the next.
      File file(Names());
      ASSERT_EQ(file.Seek(position), File::eOk);
      // The next ReadNext numbers its event one above the counter, so Seek(4) must leave 3 for the
      // event of B to get identifier 4.
      EXPECT_EQ(file.GetCycle(), position - 1);
      std::vector<std::string> rest;
      for (int result; (result = file.ReadNext(event)) != File::eEnd;)
         rest.push_back(result == File::eOk ? std::to_string(event.GetId()) + " " + event.GetTrigger().GetT3Algorithm()
                                            : "none");
      // Positions start at 1 and the vector at 0, hence the offset: after Seek(8) only the last
      // entry remains.
      EXPECT_EQ(rest, std::vector<std::string>(walk.begin() + (position - 1), walk.end()));
   }
   File file(Names());
   EXPECT_EQ(file.Seek(0), File::eEnd);
   EXPECT_EQ(file.Seek(positions + 1), File::eEnd);
   EXPECT_EQ(File().Seek(1), File::eEnd);
   ASSERT_EQ(file.ReadNext(event), File::eOk) << "a refused seek leaves the walk where it was";
   EXPECT_EQ(event.GetId(), 1u);
}

TEST(FileRandomAccess, WithoutFilesThereIsNoPosition)
{
   File file;
   std::string name;
   EXPECT_EQ(file.GetKeyName(1, name), File::eEnd);
   Event event;
   EXPECT_EQ(file.Read(event, 1), File::eEnd);
}

// The index has to be renewed after each change made through the File: a write adds a position, an
// opened file adds its keys behind those present, and Close leaves none.
TEST(FileRandomAccess, FollowsWritesOpeningsAndClosing)
{
   TempFile written("index-written"), other("index-other");
   md::test::WriteFile(other.Path(), {MakeEvent(4, Trigger::eT3, Trigger::eVoid, 40)});
   File file(written.c_str(), File::eRecreate);
   Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, 10);
   ASSERT_EQ(file.Write(event), 0);
   ASSERT_EQ(file.Read(event, 1), 0);
   // Asking for position 2 before it exists makes the index answer from one key. The same question
   // must succeed after the next write, so an earlier index may not be reused.
   EXPECT_EQ(file.Read(event, 2), File::eEnd);

   Event second = MakeEvent(2, Trigger::eT3, Trigger::eVoid, 20);
   ASSERT_EQ(file.Write(second), 0);
   ASSERT_EQ(file.Read(event, 2), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 20u);

   ASSERT_EQ(file.Open(other.c_str(), File::eRead), 0);
   // The first file holds positions 1 and 2, so the only event of the added file is found at 3.
   ASSERT_EQ(file.Read(event, 3), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 40u);

   file.Close();
   std::string name;
   EXPECT_EQ(file.GetKeyName(1, name), File::eEnd);
   EXPECT_EQ(file.Read(event, 1), File::eEnd);
}

TEST(FileRandomAccess, FollowsWhatACopySharingTheFilesDoes)
{
   // An index kept over a copy's Close would point into the key list ROOT destroyed.
   TempFile path("index-copy");
   File file(path.c_str(), File::eRecreate);
   Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, 10);
   ASSERT_EQ(file.Write(event), 0);
   std::string name;
   // This lookup comes before the copy is made, so that an index already exists when the copy
   // changes the shared files.
   ASSERT_EQ(file.GetKeyName(1, name), 0);
   {
      File copy(file);
      Event second = MakeEvent(1, Trigger::eT3, Trigger::eVoid, 20);
      ASSERT_EQ(copy.Write(second), 0);
      ASSERT_EQ(file.GetKeyName(2, name), 0);
      // The copy goes on from the one write already counted, so its event is named Id:2, and the
      // original finds it at position 2.
      EXPECT_EQ(name, "#T3#Id:2#Counters:1#");
      copy.Close();
   }
   EXPECT_EQ(file.GetKeyName(1, name), File::eEnd);
   EXPECT_EQ(file.Read(event, 2), File::eEnd);
}

TEST(FileDelivery, TheCallersEventGetsTheStoredTreeAndKeepsItsTObjectState)
{
   const UInt_t kMark = BIT(17); // one of the bits ROOT leaves to its users' classes
   TempFile path("delivery");
   md::test::WriteFile(path.Path(), {MakeEvent(3, Trigger::eT3, Trigger::eVoid, 1)});
   File file(path.c_str(), File::eRead);
   // The event starts with five counters and the stored one has three. A count of 3 after reading
   // shows that the old counters were replaced, not merged.
   Event event = MakeEvent(5, Trigger::eNone);
   event.SetUniqueID(77);
   event.SetBit(kMark);
   ASSERT_EQ(file.ReadNext(event), 0);
   ASSERT_EQ(event.CountersSize(), 3u);
   EXPECT_EQ(event.GetCounter(3)->GetT3Delay(), 30u);
   EXPECT_EQ(event.GetUniqueID(), 77u);
   EXPECT_TRUE(event.TestBit(kMark));

   // A changed value shows that Read keeps what the event holds at the time of the call, not what
   // an earlier read saw.
   event.SetUniqueID(78);
   ASSERT_EQ(file.Read(event, 1), 0);
   EXPECT_EQ(event.CountersSize(), 3u);
   EXPECT_EQ(event.GetUniqueID(), 78u);
   EXPECT_TRUE(event.TestBit(kMark));
}

} // namespace
