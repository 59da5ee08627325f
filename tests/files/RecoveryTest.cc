#include "FileTestKit.h"
#include "PlacedFile.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::PlacedFile;
using md::test::ReadBytes;
using md::test::TempFile;
using md::test::Where;
using md::test::WriteBytes;

const unsigned int kEvents = 12;

/// The bytes of one file of kEvents events, closed and as the writer left it before closing, and where
/// ROOT put its records.
struct Written {
   std::string fClosed;
   std::string fUnclosed;
   std::vector<Long64_t> fKeySeek; ///< position of each event's record, in writing order
   std::vector<Long64_t> fKeyBytes;
   Long64_t fSeekInfo = 0;
   Long64_t fNbytesInfo = 0;
   Long64_t fSeekKeys = 0;
   Long64_t fNbytesKeys = 0;
};

Written WriteBoth()
{
   Written written;
   TempFile path("recovery-source");
   {
      File file(path.c_str(), File::eRecreate);
      for (unsigned int i = 1; i <= kEvents; ++i) {
         Event event = MakeEvent(i % 4 + 1, Trigger::eOccupancy, Trigger::eOcc3, static_cast<int>(i));
         file.Write(event);
      }
      written.fUnclosed = ReadBytes(path.Path());
   }
   written.fClosed = ReadBytes(path.Path());
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   TIter next(file->GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next())) {
      written.fKeySeek.push_back(key->GetSeekKey());
      written.fKeyBytes.push_back(key->GetNbytes());
   }
   written.fSeekInfo = file->GetSeekInfo();
   written.fNbytesInfo = file->GetNbytesInfo();
   written.fSeekKeys = file->GetSeekKeys();
   written.fNbytesKeys = file->GetNbytesKeys();
   return written;
}

/// Where a file is cut, and how many whole events lie before the cut.
struct Cut {
   const char* fWhere;
   bool fClosed;
   Long64_t (*fAt)(const Written&);
   unsigned int fWholeEvents;
};

void PrintTo(const Cut& c, std::ostream* os)
{
   *os << c.fWhere;
}

/// Each cut is read from this machine's disk and through the XRootD server.
class CutFile : public testing::TestWithParam<std::tuple<Cut, Where>> {
protected:
   static void SetUpTestSuite() { fgWritten = WriteBoth(); }
   static Written fgWritten;
};

Written CutFile::fgWritten;

// Before, a closed file cut short was refused whole (ROOT made it a zombie for want of its class
// descriptions), and a cut 1 to 3 bytes into a key delivered the event before it twice; and a remote file
// went to ROOT unchecked.
TEST_P(CutFile, DeliversEveryWholeEventOnceInOrder)
{
   const Cut& c = std::get<0>(GetParam());
   MD_REQUIRE_PLACE(std::get<1>(GetParam()));
   const std::string& source = c.fClosed ? fgWritten.fClosed : fgWritten.fUnclosed;
   const std::string bytes = source.substr(0, static_cast<std::size_t>(c.fAt(fgWritten)));
   const PlacedFile path(std::get<1>(GetParam()), "recovery-cut");
   WriteBytes(path.Path(), bytes);
   path.Publish();

   testing::internal::CaptureStderr();
   File file;
   const int opened = file.Open(path.Name().c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   if (c.fWholeEvents == 0) {
      // Nothing to give back: the file is refused, as ROOT refuses a file from which it recovers nothing.
      EXPECT_EQ(opened, File::eFailure);
      EXPECT_NE(diagnostics.find("Error opening file: " + path.Name() + "\n"), std::string::npos) << diagnostics;
      EXPECT_EQ(ReadBytes(path.Path()), bytes);
      return;
   }
   ASSERT_EQ(opened, File::eOk) << diagnostics;
   const std::string line = "Recovered " + std::to_string(c.fWholeEvents) +
                            (c.fWholeEvents == 1 ? " event" : " events") + " from incomplete file: " + path.Name() +
                            "\n";
   EXPECT_NE(diagnostics.find(line), std::string::npos) << diagnostics;
   EXPECT_EQ(file.NumberOfEvents(), c.fWholeEvents);

   Event event;
   for (unsigned int i = 1; i <= c.fWholeEvents; ++i) {
      ASSERT_EQ(file.ReadNext(event), File::eOk) << "event " << i;
      EXPECT_EQ(event.GetTrigger().GetT3Sec(), i);
      EXPECT_EQ(event.GetId(), i);
      EXPECT_EQ(event.GetTrigger().GetId(), static_cast<int>(i));
   }
   EXPECT_EQ(file.ReadNext(event), File::eEnd);
   ASSERT_EQ(file.Read(event, c.fWholeEvents), File::eOk);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), c.fWholeEvents);
   EXPECT_EQ(file.Read(event, c.fWholeEvents + 1), File::eEnd);
   file.Close();
   EXPECT_EQ(ReadBytes(path.Path()), bytes);
}

Long64_t InsideFirstKey(const Written& w)
{
   return w.fKeySeek[0] + w.fKeyBytes[0] / 2;
}
Long64_t AfterFifthKey(const Written& w)
{
   return w.fKeySeek[5];
}
Long64_t OneByteIntoSixthKey(const Written& w)
{
   return w.fKeySeek[5] + 1;
}
Long64_t TwoBytesIntoSixthKey(const Written& w)
{
   return w.fKeySeek[5] + 2;
}
Long64_t ThreeBytesIntoSixthKey(const Written& w)
{
   return w.fKeySeek[5] + 3;
}
Long64_t InsideSixthKeyHeader(const Written& w)
{
   return w.fKeySeek[5] + 20;
}
Long64_t HalfwayIntoSixthKey(const Written& w)
{
   return w.fKeySeek[5] + w.fKeyBytes[5] / 2;
}
Long64_t InsideClassDescriptions(const Written& w)
{
   return w.fSeekInfo + w.fNbytesInfo / 2;
}
Long64_t InsideKeyList(const Written& w)
{
   return w.fSeekKeys + w.fNbytesKeys / 2;
}
Long64_t LastByteMissing(const Written& w)
{
   return static_cast<Long64_t>(w.fClosed.size()) - 1;
}
Long64_t Uncut(const Written& w)
{
   return static_cast<Long64_t>(w.fUnclosed.size());
}

INSTANTIATE_TEST_SUITE_P(
   CutPoints, CutFile,
   testing::Combine(testing::Values(Cut{"ClosedInsideTheFirstKey", true, InsideFirstKey, 0},
                                    Cut{"ClosedBetweenKeys", true, AfterFifthKey, 5},
                                    Cut{"ClosedOneByteIntoAKey", true, OneByteIntoSixthKey, 5},
                                    Cut{"ClosedTwoBytesIntoAKey", true, TwoBytesIntoSixthKey, 5},
                                    Cut{"ClosedThreeBytesIntoAKey", true, ThreeBytesIntoSixthKey, 5},
                                    Cut{"ClosedInsideAKeyHeader", true, InsideSixthKeyHeader, 5},
                                    Cut{"ClosedHalfwayIntoAKey", true, HalfwayIntoSixthKey, 5},
                                    Cut{"ClosedInsideTheClassDescriptions", true, InsideClassDescriptions, kEvents},
                                    Cut{"ClosedInsideTheKeyList", true, InsideKeyList, kEvents},
                                    Cut{"ClosedLastByteMissing", true, LastByteMissing, kEvents},
                                    Cut{"UnclosedInsideTheFirstKey", false, InsideFirstKey, 0},
                                    Cut{"UnclosedBetweenKeys", false, AfterFifthKey, 5},
                                    Cut{"UnclosedOneByteIntoAKey", false, OneByteIntoSixthKey, 5},
                                    Cut{"UnclosedTwoBytesIntoAKey", false, TwoBytesIntoSixthKey, 5},
                                    Cut{"UnclosedThreeBytesIntoAKey", false, ThreeBytesIntoSixthKey, 5},
                                    Cut{"UnclosedInsideAKeyHeader", false, InsideSixthKeyHeader, 5},
                                    Cut{"UnclosedHalfwayIntoAKey", false, HalfwayIntoSixthKey, 5},
                                    Cut{"UnclosedWhole", false, Uncut, kEvents}),
                    testing::Values(Where::eLocal, Where::eRemote)),
   [](const testing::TestParamInfo<std::tuple<Cut, Where>>& param) {
      return std::string(std::get<0>(param.param).fWhere) + md::test::WhereName(std::get<1>(param.param));
   });

class IncompleteFile : public CutFile {};

/// A file that ROOT must not recover in place: its bytes, from the file written for the suite.
struct Unfit {
   const char* fWhat;
   std::string (*fBytes)(const Written&);
};

void PrintTo(const Unfit& u, std::ostream* os)
{
   *os << u.fWhat;
}

std::string ClosedCutInsideAKey(const Written& w)
{
   return w.fClosed.substr(0, static_cast<std::size_t>(HalfwayIntoSixthKey(w)));
}
std::string UnclosedCutInsideAKey(const Written& w)
{
   return w.fUnclosed.substr(0, static_cast<std::size_t>(HalfwayIntoSixthKey(w)));
}
// The sixth record stays whole, but its header claims an object larger than ROOT can write.
std::string UnclosedWithADamagedRecordHeader(const Written& w)
{
   std::string bytes = w.fUnclosed;
   bytes[static_cast<std::size_t>(w.fKeySeek[5] + 6)] = 0x7f; // the high byte of the object's length
   return bytes;
}

class UnfitForUpdate : public testing::TestWithParam<Unfit> {
protected:
   static void SetUpTestSuite() { fgWritten = WriteBoth(); }
   static Written fgWritten;
};

Written UnfitForUpdate::fgWritten;

// A file that was never closed is recovered in place by ROOT when it is opened for update, which
// writes a new key list over whatever the file holds: only a file whose records are all whole may be.
// Before, only a cut of a closed file was tried, which the stored key-list position refuses already.
TEST_P(UnfitForUpdate, IsNotWrittenToThroughUpdate)
{
   TempFile path("recovery-update");
   const std::string bytes = GetParam().fBytes(fgWritten);
   WriteBytes(path.Path(), bytes);
   testing::internal::CaptureStderr();
   File file;
   EXPECT_EQ(file.Open(path.c_str(), File::eUpdate), File::eFailure);
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file: " + path.Path() + "\n");
   EXPECT_EQ(ReadBytes(path.Path()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, UnfitForUpdate,
                         testing::Values(Unfit{"ClosedCutInsideAKey", ClosedCutInsideAKey},
                                         Unfit{"UnclosedCutInsideAKey", UnclosedCutInsideAKey},
                                         Unfit{"UnclosedWithADamagedRecordHeader", UnclosedWithADamagedRecordHeader}),
                         [](const testing::TestParamInfo<Unfit>& param) { return param.param.fWhat; });

// ROOT's recovery looks the class name of every record up through its interpreter, which took minutes
// over a fuzzed "[[d:Event". A record whose class name is no type name is left out of the recovery, as
// a damaged one is, in a child process so that a hang shows.
TEST_F(IncompleteFile, ARecordWhoseClassNameIsNoTypeNameIsLeftOut)
{
   std::string bytes = fgWritten.fUnclosed;
   // The class name after the 26 bytes of lengths, date, cycle and positions and its own length.
   const auto at = static_cast<std::size_t>(fgWritten.fKeySeek[2] + 27);
   ASSERT_EQ(bytes.substr(at, 9), "md::Event");
   bytes.replace(at, 9, "[[d:Event");
   TempFile path("recovery-odd-class");
   WriteBytes(path.Path(), bytes);
   EXPECT_EXIT(md::test::ExitOnEventCount(path.Path(), kEvents - 1), testing::ExitedWithCode(0), "");
}

TEST_F(IncompleteFile, LeftByAWriterThatDiedTakesMoreEventsThroughUpdate)
{
   // ROOT recovers a file whose records are all whole in place, and appends to it.
   TempFile path("recovery-append");
   WriteBytes(path.Path(), fgWritten.fUnclosed);
   {
      File file(path.c_str(), File::eUpdate);
      Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, 100);
      ASSERT_EQ(file.Write(event), File::eOk);
      EXPECT_EQ(file.Close(), File::eOk);
   }
   testing::internal::CaptureStderr();
   File file(path.c_str(), File::eRead);
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
   EXPECT_EQ(file.NumberOfEvents(), kEvents + 1);
   Event event;
   ASSERT_EQ(file.Read(event, kEvents + 1), File::eOk);
   EXPECT_EQ(event.GetTrigger().GetT3Sec(), 100u);
}

} // namespace
