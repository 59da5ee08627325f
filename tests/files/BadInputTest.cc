/*
 * Writes files that are unreadable, mixed with foreign objects, cut short or abandoned by a killed
 * writer, and checks what md::File still delivers from them. The tests hold results against bare
 * numbers: 0 for an event delivered, 1 for a failure at that file or position, 2 for the end.
 * Events carry a mark in their T3 seconds, so that a reading can be matched with the event
 * written. Fixtures write their files in the constructor, and the File that writes there is gone
 * before a test opens the path.
 */
#include "FileTestKit.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TNamed.h>
#include <TObjectTable.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::ReadBytes;
using md::test::StreamCapture;
using md::test::TempFile;
using md::test::WriteBytes;

std::string RandomBytes(std::size_t size)
{
   // The fixed seed gives the same bytes in every run, so a failure can be repeated.
   std::mt19937 generator(12345);
   std::string bytes(size, '\0');
   for (char& byte : bytes)
      byte = static_cast<char>(generator());
   return bytes;
}

/// A name that can be handed to File but holds no ROOT file: the contents to put there, or none.
struct Unreadable {
   const char* fWhat;
   bool fExists;
   // Used only when fExists is true; an empty string then means a file of no bytes, not a missing
   // one.
   std::string fBytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Unreadable; without it a failure would print the parameter as raw bytes.
void PrintTo(const Unreadable& u, std::ostream* os)
{
   *os << u.fWhat;
}

class UnreadableFile : public testing::TestWithParam<Unreadable> {
protected:
   UnreadableFile() : fPath("bad"), fGood("bad-good")
   {
      if (GetParam().fExists)
         WriteBytes(fPath.Path(), GetParam().fBytes);
      md::test::WriteFile(fGood.Path(), {MakeEvent(1, Trigger::eT3, Trigger::eVoid, 1)});
   }
   TempFile fPath;
   TempFile fGood;
};

// Before, a zombie that ROOT handed back was kept as an open file by the opening in a mode.
TEST_P(UnreadableFile, FailsToOpenInEitherFormAndLeavesTheOthersReadable)
{
   // A good file is open first, so that each failed opening below can be seen to leave it in
   // place.
   File file(fGood.c_str(), File::eRead);
   {
      StreamCapture err(std::cerr);
      EXPECT_EQ(file.Open(fPath.c_str(), File::eRead), 1);
      EXPECT_EQ(err.Text(), "Error opening file: " + fPath.Path() + "\n");
   }
   {
      StreamCapture err(std::cerr);
      // This form takes names separated by spaces. The bad name comes first, and the good one
      // after it must not be added either: the name list below still holds it once.
      EXPECT_EQ(file.Open((fPath.Path() + " " + fGood.Path()).c_str()), 1);
      EXPECT_EQ(err.Text(), "Error opening file: " + fPath.Path() + "\n");
   }
   EXPECT_EQ(file.GetFileNames(), fGood.Path() + " ");
   EXPECT_EQ(file.NumberOfEvents(), 1u);
   Event event;
   EXPECT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(file.ReadNext(event), 2);
}

// The lambda turns fWhat into the test's name, so each fWhat must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Contents, UnreadableFile,
                         testing::Values(Unreadable{"Missing", false, ""}, Unreadable{"Empty", true, ""},
                                         Unreadable{"RandomBytes", true, RandomBytes(4096)},
                                         Unreadable{"RootMagicThenNoise", true, "root" + RandomBytes(400)}),
                         [](const testing::TestParamInfo<Unreadable>& param) { return param.param.fWhat; });

/// A file whose keys hold, in this order: an event, a TNamed, a std::vector<int>, an event.
class ForeignKeys : public testing::Test {
protected:
   ForeignKeys() : fPath("bad-foreign")
   {
      File file(fPath.c_str(), File::eRecreate);
      Event first = MakeEvent(1, Trigger::eT3, Trigger::eVoid, 1);
      file.Write(first);
      TNamed named("named", "not an event");
      // Goes to ROOT's current directory, which has to be the file that `file` has just opened.
      named.Write();
      std::vector<int> numbers{1, 2, 3};
      // A vector is no TObject and has no Write of its own, hence the call on the directory.
      gDirectory->WriteObject(&numbers, "numbers");
      Event second = MakeEvent(2, Trigger::eT3, Trigger::eVoid, 2);
      file.Write(second);
   }
   TempFile fPath;
};

TEST_F(ForeignKeys, OnlyTheEventsAreDeliveredAndTheOtherPositionsReadAsOne)
{
   File file(fPath.c_str(), File::eRead);
   // Counts keys, foreign ones included: two events and two other objects make 4.
   EXPECT_EQ(file.NumberOfEvents(), 4u);
   Event event = MakeEvent(0, Trigger::eNone, Trigger::eVoid, 50);
   ASSERT_EQ(file.ReadNext(event), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 1u);
   // Three counters and mark 50 match nothing in the file, so any change made by a failed reading
   // would show.
   Event kept = MakeEvent(3, Trigger::eNone, Trigger::eVoid, 50);
   EXPECT_EQ(file.ReadNext(kept), 1);
   EXPECT_EQ(file.ReadNext(kept), 1);
   EXPECT_EQ(kept.GetTrigger().GetT3Sec(), 50u);
   EXPECT_EQ(kept.CountersSize(), 3u);
   ASSERT_EQ(file.ReadNext(event), 0);
   // The identifier is the position among all keys: the second event is 4, not 2.
   EXPECT_EQ(event.GetId(), 4u);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 2u);
   EXPECT_EQ(file.ReadNext(event), 2);

   EXPECT_EQ(file.Read(kept, 2), 1);
   EXPECT_EQ(file.Read(kept, 3), 1);
   EXPECT_EQ(kept.GetTrigger().GetT3Sec(), 50u);
   ASSERT_EQ(file.Read(event, 4), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 2u);
}

TEST_F(ForeignKeys, WhatIsNotAnEventIsDestroyedAfterReading)
{
   // Before, the object read from a key that held no event was never deleted.
   File file(fPath.c_str(), File::eRead);
   // A second handle on the same file, needed only to get a TKey to pass to ReadObj directly.
   TFile* raw = TFile::Open(fPath.c_str(), "read");
   ASSERT_NE(raw, nullptr);
   TKey* named = raw->GetKey("named");
   ASSERT_NE(named, nullptr);
   Event event;
   EXPECT_EQ(file.ReadObj(named, event), 1); // the first reading may leave ROOT's own caches behind
   TObject::SetObjectStat(true);
   TObjectTable::AddObj(&event); // creates the table when there is none yet
   // Taken after `event` was entered, so that it counts in both totals and cancels out. An object
   // left behind by each reading would raise the second total.
   const int before = gObjectTable->Instances();
   for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(file.ReadObj(named, event), 1);
      EXPECT_EQ(file.Read(event, 2), 1);
      EXPECT_EQ(file.Read(event, 3), 1);
   }
   const int after = gObjectTable->Instances();
   TObject::SetObjectStat(false);
   // `event` was entered by hand and is a local, so its address must not stay in the table.
   gObjectTable->RemoveQuietly(&event);
   EXPECT_EQ(after, before);
   delete raw;
}

TEST(DamagedFile, ACutFileGivesBackTheEventsBeforeTheCutAndIsLeftAsItWas)
{
   // Before, ROOT made the file a zombie for want of the class descriptions stored at its end, and the
   // opening failed although every event before the cut was whole.
   TempFile whole("bad-whole"), cut("bad-cut");
   std::vector<Event> events;
   for (int i = 1; i <= 40; ++i)
      events.push_back(MakeEvent(20, Trigger::eT3, Trigger::eVoid, i));
   md::test::WriteFile(whole.Path(), events);
   std::unique_ptr<TFile> reference(TFile::Open(whole.c_str(), "read"));
   ASSERT_NE(reference, nullptr);
   // The list counts from 0, so index 19 is the twentieth key.
   const TKey* twentieth = static_cast<const TKey*>(reference->GetListOfKeys()->At(19));
   const std::string bytes = ReadBytes(whole.Path());
   // The cut falls 10 bytes into the twentieth record, leaving 19 whole events before it.
   const std::string half = bytes.substr(0, static_cast<std::size_t>(twentieth->GetSeekKey() + 10));
   WriteBytes(cut.Path(), half);

   File file(whole.c_str(), File::eRead);
   testing::internal::CaptureStderr();
   const int result = file.Open(cut.c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   EXPECT_EQ(result, 0);
   EXPECT_NE(diagnostics.find("Recovered 19 events from incomplete file: " + cut.Path() + "\n"), std::string::npos)
      << diagnostics;
   // Recovery must not write the rebuilt key list back into the damaged file.
   EXPECT_EQ(ReadBytes(cut.Path()), half);
   EXPECT_EQ(file.GetFileNames(), whole.Path() + " " + cut.Path() + " ");
   // Positions run on across files: 40 from the whole file and 19 from the cut one. Position 59 is
   // therefore the cut file's nineteenth event, and 60 is past the end.
   EXPECT_EQ(file.NumberOfEvents(), 59u);
   Event event;
   ASSERT_EQ(file.Read(event, 59), 0);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 19u);
   EXPECT_EQ(file.Read(event, 60), 2);
}

/// Has a child process write `count` events to `path` through a File and die by SIGKILL without closing
/// it; returns the marks (T3 seconds) of the events whose Write returned 0.
std::vector<unsigned int> WriteAndGetKilled(const std::string& path, int count)
{
   // The pipe carries the marks out of the child; what was written to it stays readable after the
   // child is killed.
   int channel[2];
   if (::pipe(channel) != 0)
      return {};
   const pid_t child = ::fork();
   if (child == 0) {
      ::close(channel[0]);
      File file(path.c_str(), File::eRecreate);
      for (int i = 1; i <= count; ++i) {
         Event event = MakeEvent(3, Trigger::eT3, Trigger::eVoid, i);
         // The mark is sent only after Write has returned 0, so the parent never counts an event
         // whose writing failed.
         if (file.Write(event) == 0 && ::write(channel[1], &i, sizeof i) != sizeof i)
            break;
      }
      ::kill(::getpid(), SIGKILL);
      ::_exit(0);
   }
   ::close(channel[1]);
   std::vector<unsigned int> written;
   int mark;
   // Ends when no write end is left open: the parent has closed its copy above, and the child's
   // goes with its death. With the parent's copy open this would wait forever.
   while (::read(channel[0], &mark, sizeof mark) == sizeof mark)
      written.push_back(static_cast<unsigned int>(mark));
   ::close(channel[0]);
   int status = 0;
   ::waitpid(child, &status, 0);
   // SIGKILL cannot be caught, so this shows that no destructor closed the file; a normal exit
   // would make the test meaningless.
   EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
   return written;
}

TEST(DamagedFile, EveryEventWhoseWriteReturnedSurvivesAKilledWriter)
{
   TempFile path("bad-killed");
   const std::vector<unsigned int> written = WriteAndGetKilled(path.Path(), 25);
   ASSERT_EQ(written.size(), 25u);

   testing::internal::CaptureStderr();
   File file(path.c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   EXPECT_NE(diagnostics.find("trying to recover"), std::string::npos) << diagnostics;
   // The constructor returns no result, so the list of names tells whether the file was opened.
   ASSERT_EQ(file.GetFileNames(), path.Path() + " ") << diagnostics;
   EXPECT_EQ(file.NumberOfEvents(), written.size());

   std::vector<unsigned int> marks;
   Event event;
   int result;
   while ((result = file.ReadNext(event)) != 2) {
      ASSERT_EQ(result, 0);
      marks.push_back(event.GetTrigger().GetT3Sec());
      EXPECT_EQ(event.CountersSize(), 3u);
      EXPECT_EQ(event.GetTrigger().GetId(), static_cast<int>(marks.back()));
   }
   // Compares values and order, so a lost, repeated or swapped event fails even where the count
   // agrees.
   EXPECT_EQ(marks, written);
}

} // namespace
