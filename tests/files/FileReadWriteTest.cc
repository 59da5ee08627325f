/*
 * Checks how md::File numbers, names, stores and returns events, with temporary files that are
 * written, closed and opened again. ReadNext walks the files in the order they were opened and
 * advances the counter seen through GetCycle, while Read takes a position starting at 1 and leaves
 * that counter alone. Both give 0 for an event, 1 for a file without keys and 2 at the end, and
 * they must agree at each position. Writing and reading renumber events, so the tests recognise
 * them by a mark kept in the T3 second. Writers go out of scope or are closed before a reader
 * opens the path, because ROOT writes the key list on closing.
 */
#include "FileTestKit.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::StreamCapture;
using md::test::TempFile;

/// Everything ReadNext gives until the end: the result of each call and the marks of the events read.
struct Walk {
   // Includes the 2 that ended the walk, so it is one longer than the number of positions walked.
   std::vector<int> fResults;
   // Shorter than the results when a file without keys was met, since only a result of 0 adds a
   // mark.
   std::vector<unsigned int> fMarks;
};

// Continues from wherever the given File stands and leaves it at the end, so events read earlier
// are not in the result.
Walk WalkToTheEnd(File& file)
{
   Walk walk;
   Event event;
   int result = 0;
   // The cap of 100 calls ends the loop even if the end is never reported.
   while (result != 2 && walk.fResults.size() < 100) {
      result = file.ReadNext(event);
      walk.fResults.push_back(result);
      // After any other result the event still holds the previous one, whose mark would be
      // recorded twice.
      if (result == 0)
         walk.fMarks.push_back(event.GetTrigger().GetT3Sec());
   }
   return walk;
}

TEST(FileWriteRead, RoundTripNumbersAndNamesEveryEvent)
{
   TempFile path("rw-round");
   {
      File file(path.c_str(), File::eRecreate);
      EXPECT_EQ(file.NumberOfEvents(), 0u);
      Event first = MakeEvent(4, Trigger::eOccupancy, Trigger::eOcc2, 11);
      Event second = MakeEvent(2, Trigger::eT3, Trigger::eVoid, 22);
      // An identifier set by the caller does not survive: Write replaces 500 by the number of the
      // write, here 1.
      first.SetId(500);
      ASSERT_EQ(file.Write(first), 0);
      EXPECT_EQ(first.GetId(), 1u);
      EXPECT_EQ(file.GetCycle(), 1);
      ASSERT_EQ(file.Write(second), 0);
      EXPECT_EQ(second.GetId(), 2u);
      file.Close();
      // Closing keeps the count of writes. A new File on the same path starts from 0 again.
      EXPECT_EQ(file.GetCycle(), 2);
   }
   File file(path.c_str(), File::eRead);
   EXPECT_EQ(file.GetCycle(), 0);
   EXPECT_EQ(file.NumberOfEvents(), 2u);
   EXPECT_STREQ(file.GetFileName(), path.c_str());

   Event event;
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 1u);
   // The key name is built from the trigger, the identifier given by Write and the number of
   // counters: level eOcc2, first write and four counters give this text.
   EXPECT_EQ(event.GetTrigger().GetT3Algorithm(), "#OCC2#Id:1#Counters:4#");
   EXPECT_EQ(event.GetTrigger().GetId(), 1);
   EXPECT_EQ(event.GetTrigger().Type(), Trigger::eOccupancy);
   EXPECT_EQ(event.GetTrigger().OccupancyLevel(), Trigger::eOcc2);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 11u);
   ASSERT_EQ(event.CountersSize(), 4u);
   ASSERT_NE(event.GetCounter(4), nullptr);
   EXPECT_EQ(event.GetCounter(4)->GetT3Delay(), 40u);

   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 2u);
   EXPECT_EQ(event.GetTrigger().GetT3Algorithm(), "#T3#Id:2#Counters:2#");
   EXPECT_EQ(event.GetTrigger().GetId(), 2);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 22u);
   EXPECT_EQ(event.CountersSize(), 2u);

   // The mark 99 and the single counter would change if a call that finds no event wrote into the
   // caller's object.
   Event untouched = MakeEvent(1, Trigger::eNone, Trigger::eVoid, 99);
   EXPECT_EQ(file.ReadNext(untouched), 2);
   EXPECT_EQ(untouched.GetTrigger().GetT3Sec(), 99u);
   EXPECT_EQ(untouched.CountersSize(), 1u);
   // Two events and the call that found the end make 3; that first call at the end counts too.
   EXPECT_EQ(file.GetCycle(), 3);

   Event again;
   // Read is not bound to the walk: it finds position 2 after the end was reached and leaves the
   // counter at 3.
   ASSERT_EQ(file.Read(again, 2), 0);
   EXPECT_EQ(again.GetId(), 2u);
   EXPECT_EQ(again.GetTrigger().GetT3Algorithm(), "#T3#Id:2#Counters:2#");
   EXPECT_EQ(file.Read(untouched, 3), 2);
   EXPECT_EQ(untouched.GetTrigger().GetT3Sec(), 99u);
   EXPECT_EQ(file.GetCycle(), 3);
}

TEST(FileWriteRead, ReadIdentifierComesFromTheReaderAndTheWrittenOneFromTheKey)
{
   TempFile path("rw-ids");
   {
      File file(path.c_str(), File::eRecreate);
      for (int i = 0; i < 3; ++i) {
         Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, i);
         ASSERT_EQ(file.Write(event), 0);
      }
   }
   File file(path.c_str(), File::eRead);
   Event event;
   ASSERT_EQ(file.Read(event, 3), 0); // a random read neither counts nor moves the sequence
   ASSERT_EQ(file.ReadNext(event), 0);
   ASSERT_EQ(file.ReadNext(event), 0);
   ASSERT_EQ(file.Read(event, 1), 0);
   // The identifier is the position asked for, not the counter, which stands at 2 here.
   EXPECT_EQ(event.GetId(), 1u);
   ASSERT_EQ(file.ReadNext(event), 0);
   // Had either Read moved the walk, this would not be the third event, whose mark is 2 because
   // marks start at 0.
   EXPECT_EQ(event.GetId(), 3u);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 2u);
   EXPECT_EQ(file.GetCycle(), 3);

   // A second reader on the same file numbers from its own counter.
   File other(path.c_str(), File::eRead);
   // Opening the same path again adds it as a second entry, so the three events also occupy
   // positions 4 to 6.
   ASSERT_EQ(other.Open(path.c_str(), File::eRead), 0);
   Event fourth;
   for (int i = 0; i < 4; ++i)
      ASSERT_EQ(other.ReadNext(fourth), 0);
   // The fourth call returns the first stored event again: the event takes 4 from the reader,
   // while its trigger keeps the 1 stored under the key.
   EXPECT_EQ(fourth.GetId(), 4u);
   EXPECT_EQ(fourth.GetTrigger().GetId(), 1);
   EXPECT_EQ(fourth.GetTrigger().GetT3Algorithm(), "#T3#Id:1#Counters:1#");
}

TEST(FileWriteRead, ReadOutsideTheSequenceFindsNothing)
{
   TempFile path("rw-outside");
   md::test::WriteFile(path.Path(), {MakeEvent(1, Trigger::eT3, Trigger::eVoid, 5)});
   File file(path.c_str(), File::eRead);
   Event event = MakeEvent(0, Trigger::eNone, Trigger::eVoid, 77);
   // Covers the value below the first position, the one just after the last, one far outside, and
   // the largest 32-bit value, where adding one would wrap to 0.
   for (unsigned int position : {0u, 2u, 1000u, 4294967295u})
      EXPECT_EQ(file.Read(event, position), 2) << "position " << position;
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 77u);
   EXPECT_EQ(file.GetCycle(), 0);
}

TEST(FileWriteRead, EndOfDataStaysTheEnd)
{
   TempFile path("rw-end");
   md::test::WriteFile(path.Path(), {MakeEvent(1, Trigger::eT3)});
   File file(path.c_str(), File::eRead);
   Event event;
   ASSERT_EQ(file.ReadNext(event), 0);
   ASSERT_EQ(file.ReadNext(event), 2);
   // One event and the first call at the end give 2. The repeated calls below must not raise it,
   // or later identifiers would depend on how often the end was polled.
   EXPECT_EQ(file.GetCycle(), 2);
   EXPECT_STREQ(file.GetFileName(), "");
   EXPECT_EQ(file.ReadNext(event), 2);
   EXPECT_EQ(file.ReadNext(event), 2);
   EXPECT_EQ(file.GetCycle(), 2);
   ASSERT_EQ(file.Read(event, 1), 0); // random access still works past the end
   // A file opened after the end revives the walk. The call at the end used up number 2, so the
   // next event is numbered 3.
   ASSERT_EQ(file.Open(path.c_str(), File::eRead), 0);
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 3u);
}

/// Files A (two events), E (no keys) and B (one event).
class ThreeFiles : public testing::Test {
protected:
   ThreeFiles() : fA("three-a"), fE("three-e"), fB("three-b")
   {
      md::test::WriteFile(fA.Path(), {MakeEvent(1, Trigger::eT3, Trigger::eVoid, 1),
                                      MakeEvent(2, Trigger::eOccupancy, Trigger::eOcc7, 2)});
      md::test::WriteFile(fE.Path(), {});
      md::test::WriteFile(fB.Path(), {MakeEvent(3, Trigger::eNone, Trigger::eVoid, 3)});
   }
   TempFile fA;
   TempFile fE;
   TempFile fB;
};

TEST_F(ThreeFiles, AFileWithoutKeysInTheMiddleOccupiesOnePosition)
{
   File file(std::vector<std::string>{fA.Path(), fE.Path(), fB.Path()});
   EXPECT_EQ(file.NumberOfEvents(), 3u);
   // Three events plus one position for the file without keys.
   EXPECT_EQ(file.NumberOfPositions(), 4u);
   Event event;
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 1u);
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 2u);
   EXPECT_EQ(event.GetTrigger().GetT3Algorithm(), "#OCC7#Id:2#Counters:2#");
   Event kept = MakeEvent(0, Trigger::eNone, Trigger::eVoid, 55);
   EXPECT_EQ(file.ReadNext(kept), 1);
   EXPECT_EQ(file.GetCycle(), 3);
   // While the walk stands on the file without keys, its name is the current one, so a caller can
   // tell which file gave the 1.
   EXPECT_STREQ(file.GetFileName(), fE.c_str());
   EXPECT_EQ(kept.GetTrigger().GetT3Sec(), 55u);
   ASSERT_EQ(file.ReadNext(event), 0);
   // The position of the file without keys used up number 3, so the event of B gets 4, though its
   // trigger keeps the 1 it was stored with.
   EXPECT_EQ(event.GetId(), 4u);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 3u);
   EXPECT_EQ(event.GetTrigger().GetId(), 1);
   EXPECT_STREQ(file.GetFileName(), fB.c_str());
   EXPECT_EQ(file.ReadNext(event), 2);
   // Four positions and the call that found the end.
   EXPECT_EQ(file.GetCycle(), 5);

   Event random;
   ASSERT_EQ(file.Read(random, 4), 0);
   EXPECT_EQ(random.GetId(), 4u);
   EXPECT_EQ(random.GetTrigger().GetT3Sec(), 3u);
   EXPECT_EQ(file.Read(kept, 3), 1);
   EXPECT_EQ(kept.GetTrigger().GetT3Sec(), 55u);
   EXPECT_EQ(file.Read(kept, 5), 2);
   EXPECT_EQ(file.GetCycle(), 5);
}

// With E in front, the first position belongs to the event of B. No result of 1 is given for E,
// unlike when it stands between files.
TEST_F(ThreeFiles, AnEmptyFirstFileOccupiesNoPosition)
{
   File file(std::vector<std::string>{fE.Path(), fB.Path(), fA.Path()});
   EXPECT_EQ(file.NumberOfPositions(), 3u);
   Event event;
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetId(), 1u);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 3u);
   ASSERT_EQ(file.Read(event, 1), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 3u);
   // The first event was already taken by ReadNext, so only the marks of A are left. The Read of
   // position 1 in between did not rewind the walk.
   EXPECT_EQ(WalkToTheEnd(file).fMarks, (std::vector<unsigned int>{1, 2}));
}

TEST_F(ThreeFiles, ReadAgreesWithTheSequenceAtEveryPosition)
{
   // Covers a single file without keys, two in a row, and the same file met twice.
   const std::vector<std::string> names{fA.Path(), fE.Path(), fB.Path(), fE.Path(), fE.Path(), fA.Path()};
   File sequence(names);
   File random(names);
   std::vector<int> results;
   for (unsigned int position = 1; position < 100; ++position) {
      Event next, at;
      const int result = sequence.ReadNext(next);
      results.push_back(result);
      ASSERT_EQ(random.Read(at, position), result) << "position " << position;
      // At the end neither event was filled, so there is nothing to compare.
      if (result == 2)
         break;
      if (result == 0) {
         EXPECT_EQ(at.GetId(), next.GetId());
         EXPECT_EQ(at.GetTrigger().GetT3Sec(), next.GetTrigger().GetT3Sec());
         EXPECT_EQ(at.GetTrigger().GetT3Algorithm(), next.GetTrigger().GetT3Algorithm());
      }
   }
   // A gives positions 1 and 2, E gives 3, B gives 4, the two E give 5 and 6, A gives 7 and 8, and
   // the ninth call finds the end.
   EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 0, 1, 1, 0, 0, 2}));
   EXPECT_EQ(random.NumberOfPositions(), 8u) << "the count agrees with the walk";
   EXPECT_EQ(sequence.GetCycle(), 9); // eight positions and the call that found the end
}

TEST(FileWrite, VerboseWritePrintsExactlyTwoLines)
{
   TempFile path("rw-verbose");
   File file(path.c_str(), File::eRecreate);
   Event event = MakeEvent(3, Trigger::eOccupancy, Trigger::eOcc5);
   {
      // The inner scope gives std::cout its own buffer back before the silent writes are captured
      // below.
      StreamCapture out(std::cout);
      ASSERT_EQ(file.Write(event, true), 0);
      EXPECT_EQ(out.Text(),
                "Recovering root file: " + path.Path() + "\nWriting event with key: #OCC5#Id:1#Counters:3#\n");
   }
   StreamCapture out(std::cout);
   StreamCapture err(std::cerr);
   // Passing false and leaving the argument out must behave alike: nothing on either stream.
   ASSERT_EQ(file.Write(event, false), 0);
   ASSERT_EQ(file.Write(event), 0);
   EXPECT_EQ(out.Text(), "");
   EXPECT_EQ(err.Text(), "");
}

TEST(FileWrite, WithoutAFileReportsAndCountsNothing)
{
   File file;
   Event event = MakeEvent(1, Trigger::eT3);
   event.SetId(12);
   StreamCapture err(std::cerr);
   // Write reports failure with 1, and the message goes to standard error even when verbose output
   // was asked for.
   EXPECT_EQ(file.Write(event, true), 1);
   EXPECT_EQ(err.Text(), "Error trying to write in root file\n");
   EXPECT_EQ(file.GetCycle(), 0);
   // The caller's identifier must survive a failed write, so a new number may not be left in the
   // event.
   EXPECT_EQ(event.GetId(), 12u);
}

TEST(FileWrite, GoesToTheFirstFileOnly)
{
   TempFile first("rw-first"), second("rw-second");
   {
      File file(first.c_str(), File::eRecreate);
      ASSERT_EQ(file.Open(second.c_str(), File::eRecreate), 0);
      Event event = MakeEvent(1, Trigger::eT3);
      ASSERT_EQ(file.Write(event), 0);
      // The same object can be written twice because each write renumbers it and so forms a new
      // key name.
      ASSERT_EQ(file.Write(event), 0);
   }
   // Both writes land in the file opened first; opening a second one does not redirect them.
   EXPECT_EQ(File(first.c_str(), File::eRead).NumberOfEvents(), 2u);
   EXPECT_EQ(File(second.c_str(), File::eRead).NumberOfEvents(), 0u);
}

TEST(FileWrite, RefusedByROOTReportsFailureAndKeepsTheNumbering)
{
   // Before, Write returned 0 and counted the event although a file open for reading stored nothing.
   TempFile path("rw-refused");
   md::test::WriteFile(path.Path(), {MakeEvent(1, Trigger::eT3)});
   File file(path.c_str(), File::eRead);
   Event event = MakeEvent(2, Trigger::eT3);
   event.SetId(33);
   // Set up after the file was prepared, so the text compared below comes from the refused write
   // alone. ROOT's own diagnostics go to the descriptor and do not disturb the exact comparison.
   StreamCapture err(std::cerr);
   EXPECT_EQ(file.Write(event), 1);
   EXPECT_EQ(err.Text(), "Error trying to write in root file\n");
   EXPECT_EQ(file.GetCycle(), 0);
   EXPECT_EQ(event.GetId(), 33u);
   // The file still lists just the event it was prepared with.
   EXPECT_EQ(file.NumberOfEvents(), 1u);
}

TEST(FileWrite, UpdateAppendsWithIdentifiersFromOneAgain)
{
   TempFile path("rw-update");
   md::test::WriteFile(path.Path(),
                       {MakeEvent(1, Trigger::eT3, Trigger::eVoid, 1), MakeEvent(1, Trigger::eT3, Trigger::eVoid, 2)});
   {
      File file(path.c_str(), File::eUpdate);
      EXPECT_EQ(file.NumberOfEvents(), 2u);
      for (unsigned int mark : {3u, 4u, 5u}) {
         Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, mark);
         ASSERT_EQ(file.Write(event), 0);
         // The counter of a File opened for update starts at 0 whatever the file holds, so marks
         // 3, 4 and 5 get identifiers 1, 2 and 3.
         EXPECT_EQ(event.GetId(), mark - 2);
      }
   }
   std::map<std::string, std::vector<short>> cycles;
   {
      // Read through ROOT directly, because the cycle meant here is the version ROOT gives to keys
      // of equal name, not the counter returned by File::GetCycle.
      TFile raw(path.c_str(), "read");
      for (TObject* entry : *raw.GetListOfKeys())
         cycles[entry->GetName()].push_back(static_cast<TKey*>(entry)->GetCycle());
   }
   // Sorted so that the comparison does not depend on where ROOT lists keys of equal name.
   for (auto& name : cycles)
      std::sort(name.second.begin(), name.second.end());
   // Id:1 and Id:2 existed already, so the update added cycle 2 beside cycle 1 instead of
   // replacing it. Id:3 is new and has cycle 1 only, which makes five keys.
   EXPECT_EQ(cycles,
             (std::map<std::string, std::vector<short>>{
                {"#T3#Id:1#Counters:1#", {1, 2}}, {"#T3#Id:2#Counters:1#", {1, 2}}, {"#T3#Id:3#Counters:1#", {1}}}));

   File file(path.c_str(), File::eRead);
   EXPECT_EQ(file.NumberOfEvents(), 5u);
   std::vector<unsigned int> marks = WalkToTheEnd(file).fMarks;
   // The test requires each of the five events to be read once, without fixing the order among
   // cycles of one name.
   std::sort(marks.begin(), marks.end());
   EXPECT_EQ(marks, (std::vector<unsigned int>{1, 2, 3, 4, 5}));
}

} // namespace
