// Writers that append, writers that die while appending, and two writers on one file.

#include "FileTestKit.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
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
using md::test::TempFile;
using md::test::WriteBytes;

const unsigned int kEvents = 12;

Event Numbered(unsigned int mark, unsigned int counters = 8)
{
   return MakeEvent(counters, Trigger::eOccupancy, Trigger::eOcc5, static_cast<int>(mark));
}

/// Writes events with marks first..last, in a File of its own, closed at the end.
void Append(const std::string& path, File::Mode mode, unsigned int first, unsigned int last)
{
   File file(path.c_str(), mode);
   for (unsigned int mark = first; mark <= last; ++mark) {
      Event event = Numbered(mark);
      ASSERT_EQ(file.Write(event), File::eOk);
   }
   ASSERT_EQ(file.Close(), File::eOk);
}

/// Opens `path` for reading; what it said on standard error, and the marks of every event, in order of
/// mark (an appending File numbers its events from 1 again, and ROOT lists a key whose name the file
/// already holds before the older one).
std::vector<unsigned int> ReadMarks(const std::string& path, std::string& said)
{
   testing::internal::CaptureStderr();
   File file(path.c_str(), File::eRead);
   said = testing::internal::GetCapturedStderr();
   std::vector<unsigned int> marks;
   Event event;
   for (int result; (result = file.ReadNext(event)) != File::eEnd;)
      marks.push_back(result == File::eOk ? event.GetTrigger().GetT3Sec() : 0);
   std::sort(marks.begin(), marks.end());
   return marks;
}

std::vector<unsigned int> Marks(unsigned int last)
{
   std::vector<unsigned int> marks;
   for (unsigned int mark = 1; mark <= last; ++mark)
      marks.push_back(mark);
   return marks;
}

std::string RecoveredLine(unsigned int events, const std::string& path)
{
   return "Recovered " + std::to_string(events) + " events from incomplete file: " + path + "\n";
}

/// A closed file of kEvents events that an appending writer opened for update, and the bytes it left
/// after writing `appended` more events: those a writer killed at that moment leaves.
struct KilledAppend {
   const char* fWhat;
   unsigned int fAppended;
   bool fIntoFreeSpace; ///< the file was appended to and closed once before, and its free space is used
};

void PrintTo(const KilledAppend& k, std::ostream* os)
{
   *os << k.fWhat;
}

std::string WriteKilledAppend(const std::string& path, const KilledAppend& k, Long64_t& firstAppendedAt,
                              Long64_t& endBefore)
{
   Append(path, File::eRecreate, 1, kEvents - (k.fIntoFreeSpace ? 2 : 0));
   if (k.fIntoFreeSpace)
      Append(path, File::eUpdate, kEvents - 1, kEvents); // frees the earlier key list and class descriptions
   endBefore = static_cast<Long64_t>(ReadBytes(path).size());
   std::string left;
   {
      File file(path.c_str(), File::eUpdate);
      for (unsigned int mark = kEvents + 1; mark <= kEvents + k.fAppended; ++mark) {
         // Small events fit into the space an earlier key list left.
         Event event = Numbered(mark, k.fIntoFreeSpace ? 1 : 8);
         EXPECT_EQ(file.Write(event), File::eOk);
      }
      left = ReadBytes(path);
      const TFile* root = dynamic_cast<const TFile*>(gROOT->GetListOfFiles()->FindObject(path.c_str()));
      const TKey* last = root ? static_cast<const TKey*>(root->GetListOfKeys()->Last()) : nullptr;
      firstAppendedAt = k.fAppended && last ? last->GetSeekKey() : 0;
   }
   return left;
}

class KilledAppendingWriter : public testing::TestWithParam<KilledAppend> {};

// Before, every event appended by a writer that died was lost without a word: readers went by the key
// list of the earlier run, and mdevent check called the file faithful.
TEST_P(KilledAppendingWriter, LosesNoEventWhoseWriteReturnedZero)
{
   const KilledAppend& k = GetParam();
   TempFile path("append-killed");
   Long64_t appendedAt = 0;
   Long64_t endBefore = 0;
   const std::string left = WriteKilledAppend(path.Path(), k, appendedAt, endBefore);
   if (k.fIntoFreeSpace) {
      ASSERT_LT(appendedAt, endBefore) << "the appended event went to the end of the file";
   }
   WriteBytes(path.Path(), left);

   std::string said;
   EXPECT_EQ(ReadMarks(path.Path(), said), Marks(kEvents + k.fAppended));
   if (k.fAppended)
      EXPECT_NE(said.find(RecoveredLine(kEvents + k.fAppended, path.Path())), std::string::npos) << said;
   else
      EXPECT_EQ(said, ""); // opened for update and left as it was: a closed file
   EXPECT_TRUE(ReadBytes(path.Path()) == left) << "the file was changed";
}

class KilledAfterAppending : public KilledAppendingWriter {};

// ROOT would go by the earlier key list and free segments, and write the next events over the ones
// the dead writer appended.
TEST_P(KilledAfterAppending, IsNotAppendedToOverWhatItHolds)
{
   const KilledAppend& k = GetParam();
   TempFile path("append-killed-again");
   Long64_t appendedAt = 0;
   Long64_t endBefore = 0;
   const std::string left = WriteKilledAppend(path.Path(), k, appendedAt, endBefore);
   WriteBytes(path.Path(), left);
   testing::internal::CaptureStderr();
   File file;
   EXPECT_EQ(file.Open(path.c_str(), File::eUpdate), File::eFailure);
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file: " + path.Path() + "\n");
   EXPECT_TRUE(ReadBytes(path.Path()) == left) << "the file was changed";
}

const KilledAppend kAppended[] = {
   {"OneEventAtTheEnd", 1, false}, {"ThreeEventsAtTheEnd", 3, false}, {"OneEventIntoFreeSpace", 1, true}};

std::string AppendName(const testing::TestParamInfo<KilledAppend>& param)
{
   return param.param.fWhat;
}

INSTANTIATE_TEST_SUITE_P(Appends, KilledAppendingWriter,
                         testing::Values(KilledAppend{"NothingAppended", 0, false}, kAppended[0], kAppended[1],
                                         kAppended[2]),
                         AppendName);
INSTANTIATE_TEST_SUITE_P(Appends, KilledAfterAppending, testing::ValuesIn(kAppended), AppendName);

// ---- Two writers ----

std::string Refusal(const std::string& path)
{
   return "Error opening file: " + path + " (another writer has it open for writing)\n";
}

/// Opens `path` in `mode` in a File of its own, which goes at once; what it said and the result.
int OpenAlone(const std::string& path, File::Mode mode, std::string& said)
{
   testing::internal::CaptureStderr();
   File file;
   const int result = file.Open(path.c_str(), mode);
   said = testing::internal::GetCapturedStderr();
   return result;
}

// Before, a second writer opened the file as well: both wrote as if alone, one's events overwrote
// the other's, and the key list of whichever closed last went without the other's events.
TEST(TwoWriters, TheSecondIsRefusedAtOnceAndReadersAreNot)
{
   TempFile path("two-writers");
   Append(path.Path(), File::eRecreate, 1, 2);
   for (const File::Mode holder : {File::eUpdate, File::eRecreate}) {
      File writer(path.c_str(), holder);
      Event event = Numbered(3);
      ASSERT_EQ(writer.Write(event), File::eOk);
      const std::string bytes = ReadBytes(path.Path());
      for (const File::Mode second : {File::eUpdate, File::eRecreate}) {
         std::string said;
         EXPECT_EQ(OpenAlone(path.Path(), second, said), File::eFailure) << holder << " then " << second;
         EXPECT_EQ(said, Refusal(path.Path()));
      }
      EXPECT_TRUE(ReadBytes(path.Path()) == bytes) << "the file was changed";
      std::string said;
      EXPECT_EQ(OpenAlone(path.Path(), File::eRead, said), File::eOk) << said;
      ASSERT_EQ(writer.Close(), File::eOk);
      EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eOk) << said;
   }
}

TEST(TwoWriters, AWriterInAnotherProcessIsRefused)
{
   TempFile path("two-writers-processes");
   Append(path.Path(), File::eRecreate, 1, 2);
   int ready[2];
   int done[2];
   ASSERT_EQ(::pipe(ready), 0);
   ASSERT_EQ(::pipe(done), 0);
   const pid_t child = ::fork();
   if (child == 0) {
      File writer(path.c_str(), File::eUpdate);
      const char opened = writer.GetFileNames() == " " ? 'n' : 'y';
      char go = 0;
      if (::write(ready[1], &opened, 1) != 1 || ::read(done[0], &go, 1) != 1)
         ::_exit(1);
      ::_exit(0); // as a writer that dies: the lock goes with the process
   }
   char opened = 0;
   ASSERT_EQ(::read(ready[0], &opened, 1), 1);
   ASSERT_EQ(opened, 'y');
   std::string said;
   EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eFailure);
   EXPECT_EQ(said, Refusal(path.Path()));
   EXPECT_EQ(::write(done[1], "x", 1), 1);
   int status = 0;
   ::waitpid(child, &status, 0);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eOk) << said;
   for (int fd : {ready[0], ready[1], done[0], done[1]})
      ::close(fd);
}

// Copies of a File share its files, and so the right to write them: the last one to let go, or the
// first to close, gives it up.
TEST(TwoWriters, CopiesOfTheWriterShareTheFile)
{
   TempFile path("two-writers-copies");
   std::string said;
   {
      File writer(path.c_str(), File::eRecreate);
      {
         const File copy(writer);
         writer = File();
         EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eFailure);
         EXPECT_EQ(said, Refusal(path.Path()));
      }
      EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eOk) << said;
   }
   File first(path.c_str(), File::eUpdate);
   File second(first);
   EXPECT_EQ(second.Close(), File::eOk);
   EXPECT_EQ(OpenAlone(path.Path(), File::eUpdate, said), File::eOk) << said;
}

} // namespace
