// Events stored without compression (ROOT never compresses 256 bytes or less, and compression 0 none):
// no checksum guards their bytes, so a changed byte reaches what ROOT's streaming reads. A change that
// makes ROOT read the record the wrong way must make the event read as 1, never crash or hang.

#include "FileTestKit.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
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

const unsigned int kEvents = 6;
const unsigned int kChanged = 4; ///< the position whose record is changed

/// Where ROOT's streaming puts the fields of an event with one counter and no modules, from the start
/// of the record's object data: the event's byte count, version and TObject part (16 bytes), its list
/// of counters (byte count, version, count), the counter's byte count and class tag with its name
/// ("md::Counter"), then the counter's byte count, version, TObject part and list of modules.
const Long64_t kCountersVersion = 20;
const Long64_t kCountersCount = 22;
const Long64_t kModulesVersion = 66;

/// A file of small events, one counter each, and where the object data of each record starts.
struct Small {
   std::string fBytes;
   std::vector<Long64_t> fData;
   bool fUncompressed = true;
};

Small WriteSmall()
{
   TempFile path("small-source");
   std::vector<Event> events;
   for (unsigned int i = 1; i <= kEvents; ++i)
      events.push_back(MakeEvent(1, Trigger::eT3, Trigger::eVoid, static_cast<int>(i)));
   md::test::WriteFile(path.Path(), events);
   Small small;
   small.fBytes = ReadBytes(path.Path());
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   TIter next(file->GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next())) {
      small.fData.push_back(key->GetSeekKey() + key->GetKeylen());
      small.fUncompressed = small.fUncompressed && key->GetObjlen() == key->GetNbytes() - key->GetKeylen();
   }
   return small;
}

/// One byte of the changed record's object data, changed by an exclusive or.
struct Change {
   const char* fWhat;
   Long64_t fAt;
   unsigned char fMask;
};

void PrintTo(const Change& c, std::ostream* os)
{
   *os << c.fWhat;
}

/// Reads every position in order and by position, in a child process, and ends it with status 0 when
/// each gives what it should: kChanged reads as 1, every other event as written.
[[noreturn]] void ReadEveryPosition(const std::string& path)
{
   // ROOT's handler of a crash runs a debugger for its stack trace; a crash here is plain.
   std::signal(SIGSEGV, SIG_DFL);
   std::signal(SIGBUS, SIG_DFL);
   std::signal(SIGABRT, SIG_DFL);
   std::signal(SIGALRM, SIG_DFL);
   ::alarm(30); // a hang ends as SIGALRM
   File file(path.c_str(), File::eRead);
   bool right = file.NumberOfEvents() == kEvents;
   for (unsigned int i = 1; i <= kEvents; ++i) {
      const int expected = i == kChanged ? File::eFailure : File::eOk;
      Event event;
      right =
         right && file.ReadNext(event) == expected && (expected != File::eOk || event.GetTrigger().GetT3Sec() == i);
      Event again;
      right = right && file.Read(again, i) == expected;
   }
   std::_Exit(right ? 0 : 1);
}

class ChangedUncompressedRecord : public testing::TestWithParam<Change> {
protected:
   static void SetUpTestSuite() { fgSmall = WriteSmall(); }
   static Small fgSmall;
};

Small ChangedUncompressedRecord::fgSmall;

// Before, each of these crashed ROOT's streaming (TStreamerInfoActions::VectorPtrLooper read a list of
// pointers as stored member by member) or kept it going for minutes (a count of millions of pointers), and the reading program with it.
TEST_P(ChangedUncompressedRecord, ReadsAsOneWithoutCrashingOrHanging)
{
   ASSERT_TRUE(fgSmall.fUncompressed) << "the events are no longer small enough to be stored uncompressed";
   const Change& c = GetParam();
   std::string bytes = fgSmall.fBytes;
   bytes[static_cast<std::size_t>(fgSmall.fData[kChanged - 1] + c.fAt)] ^= static_cast<char>(c.fMask);
   TempFile path("small-changed");
   WriteBytes(path.Path(), bytes);
   EXPECT_EXIT(ReadEveryPosition(path.Path()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Fields, ChangedUncompressedRecord,
                         testing::Values(Change{"CountersAsIfMemberWise", kCountersVersion, 0x40},
                                         Change{"CountersCount", kCountersCount, 0x14},
                                         Change{"ModulesAsIfMemberWise", kModulesVersion, 0x40}),
                         [](const testing::TestParamInfo<Change>& param) { return param.param.fWhat; });

} // namespace
