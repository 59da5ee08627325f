// Files past 2 GB, where ROOT writes the file header, the top directory, the keys and the key list in
// their large form (64-bit positions). The file is written sparse: ROOT is made to skip the space
// below 2 GB and below 4 GB, so that the file takes a few kilobytes on the disk and is written, cut and
// changed in a moment, as the fault campaign does with small files.

#include "FileTestKit.h"
#include "TempFile.h"

#include <Bytes.h>
#include <TFile.h>
#include <TFree.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::TempFile;

const Long64_t kGigabyte = 1000000000;
// Where the events after the first four and after the first eight are written: past the 32-bit signed
// and the 32-bit unsigned positions.
const Long64_t kSecondStretch = 2200000000LL;
const Long64_t kThirdStretch = 4400000000LL;
const unsigned int kEvents = 12;

/// The bytes of a sparse file: the stretches that hold data, in order, and its length; every other byte
/// reads as zero.
struct Sparse {
   Long64_t fSize = 0;
   std::vector<std::pair<Long64_t, std::string>> fData;

   /// The stretches the file system keeps for `path` (SEEK_DATA); empty when it cannot tell.
   static Sparse Read(const std::string& path)
   {
      Sparse sparse;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
         return sparse;
      struct stat status;
      ::fstat(fd, &status);
      sparse.fSize = status.st_size;
      for (off_t at = ::lseek(fd, 0, SEEK_DATA); at >= 0 && at < status.st_size;) {
         const off_t end = ::lseek(fd, at, SEEK_HOLE);
         std::string bytes(static_cast<std::size_t>(end - at), '\0');
         if (end <= at || ::pread(fd, &bytes[0], bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
            break;
         sparse.fData.emplace_back(at, std::move(bytes));
         at = ::lseek(fd, end, SEEK_DATA);
      }
      ::close(fd);
      return sparse;
   }

   /// Replaces the file at `path` by these bytes, as sparse as they are here.
   void Write(const std::string& path) const
   {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << path;
      for (const auto& stretch : fData)
         ASSERT_EQ(::pwrite(fd, stretch.second.data(), stretch.second.size(), stretch.first),
                   static_cast<ssize_t>(stretch.second.size()));
      ASSERT_EQ(::ftruncate(fd, fSize), 0);
      ::close(fd);
   }

   /// The first `length` bytes.
   Sparse Cut(Long64_t length) const
   {
      Sparse cut;
      cut.fSize = length;
      for (const auto& stretch : fData)
         if (stretch.first < length)
            cut.fData.emplace_back(stretch.first,
                                   stretch.second.substr(0, static_cast<std::size_t>(length - stretch.first)));
      return cut;
   }

   /// The same bytes with the one at `at`, which must lie in a stretch, changed by `mask`.
   Sparse Changed(Long64_t at, unsigned char mask) const
   {
      Sparse changed = *this;
      for (auto& stretch : changed.fData)
         if (at >= stretch.first && at < stretch.first + static_cast<Long64_t>(stretch.second.size())) {
            stretch.second[static_cast<std::size_t>(at - stretch.first)] ^= static_cast<char>(mask);
            return changed;
         }
      ADD_FAILURE() << "no data at " << at;
      return changed;
   }

   bool operator==(const Sparse& other) const { return fSize == other.fSize && fData == other.fData; }
};

/// Whether the test's temporary folder keeps files sparse and says where their data lies; a file of
/// several gigabytes written out in full is not a quick test.
bool KeepsSparseFiles()
{
   TempFile probe("large-probe");
   const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
   if (fd < 0)
      return false;
   const bool written = ::pwrite(fd, "x", 1, kGigabyte) == 1;
   struct stat status;
   const bool sparse = written && ::fstat(fd, &status) == 0 && status.st_blocks * 512 < 1 << 20 &&
                       ::lseek(fd, 0, SEEK_DATA) == static_cast<off_t>(kGigabyte / 4096 * 4096);
   ::close(fd);
   return sparse;
}

/// Moves the place where ROOT writes the next record of `file` on to `position`. The bytes skipped are
/// left as ROOT leaves the space of a deleted record: their first word is minus their length (in steps
/// that a 32-bit length can say), which ROOT's recovery steps over. They are not in the free list,
/// so that nothing is written there later.
void SkipTo(TFile& file, Long64_t position)
{
   for (Long64_t at = file.GetEND(); at < position;) {
      const Int_t gap = static_cast<Int_t>(std::min(position - at, kGigabyte));
      char word[sizeof(Int_t)];
      char* cursor = word;
      tobuf(cursor, -gap);
      file.Seek(at);
      ASSERT_FALSE(file.WriteBuffer(word, sizeof word));
      at += gap;
   }
   TFree* free = static_cast<TFree*>(file.GetListOfFree()->First());
   free->SetFirst(position);
   free->SetLast(std::max(free->GetLast(), position + kGigabyte));
   file.SetEND(position);
}

Event Numbered(unsigned int mark)
{
   return MakeEvent(mark % 5 + 16, Trigger::eT3, Trigger::eVoid, static_cast<int>(mark));
}

/// A file of kEvents events, four below 2 GB, four past 2 GB and four past 4 GB, as its writer left it
/// before Close and after, and where ROOT put its records.
struct Written {
   Sparse fClosed;
   Sparse fUnclosed;
   std::vector<Long64_t> fKeySeek;
   std::vector<Long64_t> fKeyBytes;
   Long64_t fSeekKeys = 0;
   Long64_t fNbytesKeys = 0;
   Int_t fVersion = 0;
};

Written WriteLarge()
{
   Written written;
   TempFile path("large-source");
   {
      File file(path.c_str(), File::eRecreate);
      TFile* root = dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(path.c_str()));
      for (unsigned int i = 1; i <= kEvents; ++i) {
         if (i == 5)
            SkipTo(*root, kSecondStretch);
         if (i == 9)
            SkipTo(*root, kThirdStretch);
         Event event = Numbered(i);
         EXPECT_EQ(file.Write(event), File::eOk);
      }
      written.fUnclosed = Sparse::Read(path.Path());
   }
   written.fClosed = Sparse::Read(path.Path());
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   TIter next(file->GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next())) {
      written.fKeySeek.push_back(key->GetSeekKey());
      written.fKeyBytes.push_back(key->GetNbytes());
   }
   written.fSeekKeys = file->GetSeekKeys();
   written.fNbytesKeys = file->GetNbytesKeys();
   written.fVersion = file->GetVersion();
   return written;
}

class LargeFile : public testing::Test {
protected:
   static void SetUpTestSuite()
   {
      fgSparse = KeepsSparseFiles();
      if (fgSparse)
         fgWritten = WriteLarge();
   }
   void SetUp() override
   {
      if (!fgSparse)
         GTEST_SKIP() << "the temporary folder (TMPDIR) does not keep sparse files, and a file past 4 GB "
                         "written out in full is not a quick test";
   }

   /// Opens `path` for reading: through recovery, with its line, or as it stands, without a word.
   static void Open(File& file, const std::string& path, bool recovered, unsigned int events)
   {
      testing::internal::CaptureStderr();
      const int opened = file.Open(path.c_str(), File::eRead);
      const std::string said = testing::internal::GetCapturedStderr();
      ASSERT_EQ(opened, File::eOk) << said;
      if (recovered)
         EXPECT_NE(said.find("Recovered " + std::to_string(events) + " events from incomplete file: " + path + "\n"),
                   std::string::npos)
            << said;
      else
         EXPECT_EQ(said, "");
      EXPECT_EQ(file.NumberOfEvents(), events);
   }

   /// Reads every position in order and by position: the marks of the events, 0 where none is read.
   static std::vector<unsigned int> Marks(File& file)
   {
      std::vector<unsigned int> marks;
      Event event;
      for (int result; (result = file.ReadNext(event)) != File::eEnd;) {
         marks.push_back(result == File::eOk ? event.GetTrigger().GetT3Sec() : 0);
         Event again;
         const int read = file.Read(again, static_cast<unsigned int>(marks.size()));
         EXPECT_EQ(read, result) << "position " << marks.size();
         if (read == File::eOk) {
            EXPECT_EQ(again.GetTrigger().GetT3Sec(), marks.back());
         }
      }
      return marks;
   }

   static std::vector<unsigned int> FirstMarks(unsigned int count)
   {
      std::vector<unsigned int> marks(count);
      for (unsigned int i = 0; i < count; ++i)
         marks[i] = i + 1;
      return marks;
   }

   static bool fgSparse;
   static Written fgWritten;
};

bool LargeFile::fgSparse = false;
Written LargeFile::fgWritten;

// Before, every closed file past 2 GB was taken for an incomplete one (its key list ends in 8 bytes
// that the check of the key list did not expect) and read through ROOT's recovery, at ten times the
// cost and with a line saying it was recovered.
TEST_F(LargeFile, OpensAsItStandsAndDeliversEveryEvent)
{
   ASSERT_GE(fgWritten.fVersion, 1000000) << "ROOT did not write the large form";
   ASSERT_GT(fgWritten.fKeySeek.back(), kThirdStretch);
   TempFile path("large");
   fgWritten.fClosed.Write(path.Path());
   File file;
   Open(file, path.Path(), false, kEvents);
   EXPECT_EQ(Marks(file), FirstMarks(kEvents));
}

// Before, such a file could not be opened for update at all: nothing could be appended to a run's file
// once it had passed 2 GB.
TEST_F(LargeFile, TakesMoreEventsThroughUpdate)
{
   TempFile path("large-append");
   fgWritten.fClosed.Write(path.Path());
   {
      File file(path.c_str(), File::eUpdate);
      for (unsigned int mark = kEvents + 1; mark <= kEvents + 2; ++mark) {
         Event event = Numbered(mark);
         ASSERT_EQ(file.Write(event), File::eOk);
      }
      EXPECT_EQ(file.Close(), File::eOk);
   }
   File file;
   Open(file, path.Path(), false, kEvents + 2);
   EXPECT_EQ(Marks(file), FirstMarks(kEvents + 2));
}

// Events that the File takes are streamed on its helpers with the form of key header of the moment they
// are handed over. Those handed over below 2 GB and written past it need the large form: a small header
// cannot hold where the record is.
TEST_F(LargeFile, EventsHandedToHelpersBelow2GBAndWrittenPastItAreReadBack)
{
   TempFile path("large-taken");
   {
      File file(path.c_str(), File::eRecreate);
      file.SetThreads(3);
      TFile* root = dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(path.c_str()));
      for (unsigned int mark = 1; mark <= 8; ++mark) {
         std::unique_ptr<Event> event(new Event(MakeEvent(200, Trigger::eT3, Trigger::eVoid, static_cast<int>(mark))));
         ASSERT_EQ(file.Write(event), File::eOk);
         if (mark == 6)
            SkipTo(*root, kSecondStretch); // the last ones are still in the helpers' hands
      }
      EXPECT_EQ(file.Close(), File::eOk);
   }
   File file;
   Open(file, path.Path(), false, 8);
   EXPECT_EQ(Marks(file), FirstMarks(8));
}

/// A copy of the large file cut short, and how many whole events lie before the cut.
struct LargeCut {
   const char* fWhere;
   bool fClosed;
   Long64_t (*fAt)(const Written&);
   unsigned int fWholeEvents;
};

void PrintTo(const LargeCut& c, std::ostream* os)
{
   *os << c.fWhere;
}

class LargeFileCut : public LargeFile, public testing::WithParamInterface<LargeCut> {};

TEST_P(LargeFileCut, DeliversEveryWholeEventOnce)
{
   const LargeCut& c = GetParam();
   const Sparse& source = c.fClosed ? fgWritten.fClosed : fgWritten.fUnclosed;
   const Sparse cut = source.Cut(c.fAt(fgWritten));
   TempFile path("large-cut");
   cut.Write(path.Path());
   File file;
   Open(file, path.Path(), true, c.fWholeEvents);
   EXPECT_EQ(Marks(file), FirstMarks(c.fWholeEvents));
   file.Close();
   EXPECT_TRUE(Sparse::Read(path.Path()) == cut) << "the file was changed";
}

Long64_t InsideTheSkippedSpace(const Written&)
{
   return kSecondStretch - kGigabyte / 2;
}
Long64_t AfterTheSixthKey(const Written& w)
{
   return w.fKeySeek[6];
}
Long64_t HalfwayIntoTheTenthKey(const Written& w)
{
   return w.fKeySeek[9] + w.fKeyBytes[9] / 2;
}
Long64_t InsideTheKeyList(const Written& w)
{
   return w.fSeekKeys + w.fNbytesKeys / 2;
}
Long64_t LastByteMissing(const Written& w)
{
   return w.fClosed.fSize - 1;
}
Long64_t Uncut(const Written& w)
{
   return w.fUnclosed.fSize;
}

INSTANTIATE_TEST_SUITE_P(CutPoints, LargeFileCut,
                         testing::Values(LargeCut{"ClosedInsideTheSkippedSpace", true, InsideTheSkippedSpace, 4},
                                         LargeCut{"ClosedAfterTheSixthKey", true, AfterTheSixthKey, 6},
                                         LargeCut{"ClosedHalfwayIntoTheTenthKey", true, HalfwayIntoTheTenthKey, 9},
                                         LargeCut{"ClosedInsideTheKeyList", true, InsideTheKeyList, kEvents},
                                         LargeCut{"ClosedLastByteMissing", true, LastByteMissing, kEvents},
                                         LargeCut{"UnclosedAfterTheSixthKey", false, AfterTheSixthKey, 6},
                                         LargeCut{"UnclosedWhole", false, Uncut, kEvents}),
                         [](const testing::TestParamInfo<LargeCut>& param) { return param.param.fWhere; });

/// One byte of the closed large file changed, and what reading it must give.
struct LargeChange {
   const char* fWhat;
   Long64_t (*fAt)(const Written&);
   unsigned char fMask;
   bool fRecovered;          ///< read through recovery, every event whole
   unsigned int fUnreadable; ///< otherwise, the one position that reads as 1
};

void PrintTo(const LargeChange& c, std::ostream* os)
{
   *os << c.fWhat;
}

class LargeFileChange : public LargeFile, public testing::WithParamInterface<LargeChange> {};

TEST_P(LargeFileChange, IsReadWithoutTheChangedEvent)
{
   const LargeChange& c = GetParam();
   TempFile path("large-changed");
   fgWritten.fClosed.Changed(c.fAt(fgWritten), c.fMask).Write(path.Path());
   File file;
   Open(file, path.Path(), c.fRecovered, kEvents);
   std::vector<unsigned int> expected = FirstMarks(kEvents);
   if (c.fUnreadable)
      expected[c.fUnreadable - 1] = 0;
   EXPECT_EQ(Marks(file), expected);
}

// The seventh record, past 2 GB: its length, and the low byte of its own position (a 64-bit field).
Long64_t SeventhRecordLength(const Written& w)
{
   return w.fKeySeek[6];
}
Long64_t SeventhRecordPosition(const Written& w)
{
   return w.fKeySeek[6] + 18 + 7;
}
// The key list's own length, which the top directory's must equal.
Long64_t KeyListLength(const Written& w)
{
   return w.fSeekKeys + 3;
}
// The 8 bytes ROOT leaves after the last entry of a large file's key list, which nothing reads.
Long64_t KeyListTail(const Written& w)
{
   return w.fSeekKeys + w.fNbytesKeys - 1;
}

INSTANTIATE_TEST_SUITE_P(SingleBytes, LargeFileChange,
                         testing::Values(LargeChange{"SeventhRecordLength", SeventhRecordLength, 0x7f, false, 7},
                                         LargeChange{"SeventhRecordPosition", SeventhRecordPosition, 0x10, false, 7},
                                         LargeChange{"KeyListLength", KeyListLength, 0x01, true, 0},
                                         LargeChange{"KeyListTail", KeyListTail, 0x01, false, 0}),
                         [](const testing::TestParamInfo<LargeChange>& param) { return param.param.fWhat; });

} // namespace
