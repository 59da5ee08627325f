// Events stored without compression (ROOT never compresses 256 bytes or less, and compression 0 none):
// no checksum guards their bytes, so a changed byte reaches what ROOT's streaming reads. A change that
// makes ROOT read the record the wrong way must make the event read as 1, never crash or hang.

#include "FileTestKit.h"
#include "detail/StructureCheck.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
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
   std::vector<Int_t> fKeylen;
   std::vector<Int_t> fObjlen;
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
      small.fKeylen.push_back(key->GetKeylen());
      small.fObjlen.push_back(key->GetObjlen());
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
   md::test::EndCrashesAndHangsPlainly();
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
// pointers as stored member by member) or kept it going for minutes (a count of millions of pointers),
// and the reading program with it.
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

// After a collection's or a string's version of 1 or less ROOT reads a checksum (for a string, once
// the process knows a version of its class), and everything after it out of step with the check's
// walk. Fuzzed files with such a version in the list of modules or in a string passed the check, and
// crashed ROOT's reading of them, or of the next file.
TEST_F(ChangedUncompressedRecord, AVersionAfterWhichRootReadsAChecksumFailsTheCheck)
{
   const auto data = static_cast<std::size_t>(fgSmall.fData[kChanged - 1]);
   const auto length = static_cast<std::size_t>(fgSmall.fObjlen[kChanged - 1]);
   const int keylen = fgSmall.fKeylen[kChanged - 1];
   const std::string record = fgSmall.fBytes.substr(data, length);
   EXPECT_TRUE(md::detail::IsWellFormed(record.data(), length, keylen, *Event::Class()));
   // The event's date, a std::string of 25 characters: its byte count covers its version, its length
   // and them.
   const std::size_t date = record.find(std::string("\x40\x00\x00\x1c", 4));
   ASSERT_NE(date, std::string::npos);
   ASSERT_EQ(record[date + 6], 25);
   for (const std::size_t at : {static_cast<std::size_t>(kModulesVersion), date + 4})
      for (const unsigned int version : {0x0000u, 0x0001u, 0xfff6u}) {
         std::string changed = record;
         changed[at] = static_cast<char>(version >> 8);
         changed[at + 1] = static_cast<char>(version & 0xff);
         EXPECT_FALSE(md::detail::IsWellFormed(changed.data(), length, keylen, *Event::Class()))
            << at << " " << version;
      }
}

// The class descriptions are stored as they are when the list is short (a file without events holds an
// empty one) or the file is written with compression 0, and TFile::Init reads them before anything else
// of the file. Each of these changes to the empty list once crashed its opening inside ROOT: a TObject
// part that announces a process identifier (looked up in a table ROOT has not made yet), or a name or
// count that runs past the record. ROOT also makes an object of whatever class the record's header
// names and takes it for the list (a fuzzed file named an event's record so, and crashed it): a record
// of another class than TList counts as damaged. Such a file is refused; each opening runs in a child
// process, so that a crash shows.

/// The record of a file's class descriptions: where it starts, where its object data starts, and
/// whether that is stored as it is.
struct ClassListRecord {
   Long64_t fStart = 0;
   Long64_t fData = 0;
   bool fUncompressed = false;
};

ClassListRecord ClassListOf(const std::string& path)
{
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   const std::string bytes = ReadBytes(path);
   ClassListRecord list;
   list.fStart = file->GetSeekInfo();
   const auto byteAt = [&bytes, &list](Long64_t offset) {
      return static_cast<Long64_t>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(list.fStart + offset)]));
   };
   // The record header: its length (4 bytes), version (2), object length (4), date (4), header length (2).
   const Long64_t objlen = byteAt(6) << 24 | byteAt(7) << 16 | byteAt(8) << 8 | byteAt(9);
   const Long64_t keylen = byteAt(14) << 8 | byteAt(15);
   list.fData = list.fStart + keylen;
   list.fUncompressed = objlen == file->GetNbytesInfo() - keylen;
   return list;
}

/// One byte of the record, changed by an exclusive or: at fAt from the start of its object data, or of
/// the record itself.
struct ClassListChange {
   const char* fWhat;
   Long64_t fAt;
   bool fInHeader;
   unsigned char fMask;
};

void PrintTo(const ClassListChange& c, std::ostream* os)
{
   *os << c.fWhat;
}

/// Where TList::Streamer reads the fields of an empty list, from the start of the record's object data:
/// byte count and version (6 bytes), the TObject part's version, unique identifier and bits, the name's
/// length (one byte, none after it), the count.
const Long64_t kListBitsLowByte = 15;
const Long64_t kListNameLength = 16;
const Long64_t kListCountLowByte = 20;
/// In the record header: the first letter of the class name, "TList", after the 26 bytes of lengths,
/// date, cycle and positions and the name's length.
const Long64_t kClassNameFirstLetter = 27;

[[noreturn]] void OpenRefused(const std::string& path)
{
   md::test::EndCrashesAndHangsPlainly();
   File file;
   std::_Exit(file.Open(path.c_str(), File::eRead) == File::eFailure ? 0 : 1);
}

class ChangedUncompressedClassList : public testing::TestWithParam<ClassListChange> {};

TEST_P(ChangedUncompressedClassList, RefusesTheFileWithoutCrashing)
{
   TempFile source("no-events");
   {
      File(source.c_str(), File::eRecreate);
   }
   const ClassListRecord list = ClassListOf(source.Path());
   ASSERT_TRUE(list.fUncompressed) << "the empty list of class descriptions is no longer stored as it is";
   std::string bytes = ReadBytes(source.Path());
   ASSERT_EQ(bytes.substr(static_cast<std::size_t>(list.fStart + kClassNameFirstLetter), 5), "TList");
   const ClassListChange& c = GetParam();
   bytes[static_cast<std::size_t>((c.fInHeader ? list.fStart : list.fData) + c.fAt)] ^= static_cast<char>(c.fMask);
   TempFile path("no-events-changed");
   WriteBytes(path.Path(), bytes);
   EXPECT_EXIT(OpenRefused(path.Path()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Fields, ChangedUncompressedClassList,
                         testing::Values(ClassListChange{"ListAnnouncesProcessIdentifier", kListBitsLowByte, false,
                                                         0x10},
                                         ClassListChange{"NamePastTheRecord", kListNameLength, false, 0x7f},
                                         ClassListChange{"CountPastTheRecord", kListCountLowByte, false, 0x01},
                                         ClassListChange{"AnotherClass", kClassNameFirstLetter, true, 0x01}),
                         [](const testing::TestParamInfo<ClassListChange>& param) { return param.param.fWhat; });

// TFile::Init walks the records of a file without keys as its recovery does, and reads the header of
// each whose class it knows as a key's: a header whose strings run past it once overflowed ROOT's stack.
// Here the record of the free segments claims to be a list, with a title of four billion bytes.
TEST(FileWithoutKeys, WithARecordHeaderThatRunsPastItIsRefusedWithoutCrashing)
{
   TempFile source("no-events");
   {
      File(source.c_str(), File::eRecreate);
   }
   std::string bytes = ReadBytes(source.Path());
   Long64_t free = 0;
   {
      std::unique_ptr<TFile> file(TFile::Open(source.c_str(), "read"));
      free = file->GetSeekFree();
   }
   // The class name after the 26 bytes of lengths, date, cycle and positions, then the name and title.
   auto at = static_cast<std::size_t>(free + 26);
   ASSERT_EQ(bytes.substr(at, 6), std::string("\x05TFile"));
   bytes.replace(at + 1, 5, "TList");
   at += 6;
   at += 1 + static_cast<unsigned char>(bytes[at]); // the name
   bytes[at] = static_cast<char>(0xff);             // the title's length: four more bytes
   TempFile path("no-events-changed");
   WriteBytes(path.Path(), bytes);
   EXPECT_EXIT(OpenRefused(path.Path()), testing::ExitedWithCode(0), "");
}

// A file without keys whose header gives no class descriptions: TFile::Init's recovery finds the record
// of the list all the same and reads it, here with a TObject part that announces a process identifier.
TEST(FileWithoutKeys, WhoseHeaderHidesItsClassDescriptionsIsRefusedWithoutCrashing)
{
   TempFile source("no-events");
   {
      File(source.c_str(), File::eRecreate);
   }
   const ClassListRecord list = ClassListOf(source.Path());
   std::string bytes = ReadBytes(source.Path());
   // The file header's position and length of the class descriptions (small form), 37 and 41 bytes in.
   bytes.replace(37, 8, std::string(8, '\0'));
   bytes[static_cast<std::size_t>(list.fData + kListBitsLowByte)] ^= 0x10;
   TempFile path("no-events-changed");
   WriteBytes(path.Path(), bytes);
   EXPECT_EXIT(OpenRefused(path.Path()), testing::ExitedWithCode(0), "");
}

// ROOT's recovery takes a record named "StreamerInfo" for the class descriptions, whatever its class,
// and compares the name as a C string, which a zero byte ends. An event's record of a file never closed,
// renamed so and with a TObject part that announces a process identifier, once crashed the recovery;
// it is shown to ROOT as free space, and the other events come back.
TEST(RecordNamedAsTheClassDescriptions, IsLeftOutOfTheRecovery)
{
   TempFile path("named-streamer-info");
   std::string bytes;
   {
      File file(path.c_str(), File::eRecreate);
      for (unsigned int i = 1; i <= kEvents; ++i) {
         Event event = MakeEvent(1, Trigger::eT3, Trigger::eVoid, static_cast<int>(i));
         ASSERT_EQ(file.Write(event), File::eOk);
      }
      bytes = ReadBytes(path.Path()); // as a writer that died now leaves it
   }
   Long64_t record = 0;
   Long64_t data = 0;
   {
      std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
      const auto* key = static_cast<const TKey*>(file->GetListOfKeys()->At(static_cast<Int_t>(kChanged - 1)));
      record = key->GetSeekKey();
      data = record + key->GetKeylen();
   }
   // The name follows the class name after the 26 bytes of lengths, date, cycle and positions.
   auto at = static_cast<std::size_t>(record + 26);
   ASSERT_EQ(bytes.substr(at, 10), std::string("\x09md::Event"));
   at += 10;
   const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]));
   ASSERT_GE(length, 12u);
   bytes.replace(at + 1, length, std::string("StreamerInfo") + std::string(length - 12, '\0'));
   bytes[static_cast<std::size_t>(data + kListBitsLowByte)] ^= 0x10; // the same TObject part as a list's
   TempFile changed("named-streamer-info-changed");
   WriteBytes(changed.Path(), bytes);
   EXPECT_EXIT(md::test::ExitOnEventCount(changed.Path(), kEvents - 1), testing::ExitedWithCode(0), "");
}

// The check must pass the lists that ROOT writes: a full one stored as it is (compression 0) opens as it
// stands, no recovery, with every event.
TEST(UncompressedClassList, OfAFileWrittenWithoutCompressionOpensAsItStands)
{
   TempFile path("compression-0");
   {
      File file(path.c_str(), File::eRecreate, 0);
      for (int i = 1; i <= 3; ++i) {
         Event event = MakeEvent(2, Trigger::eT3, Trigger::eVoid, i);
         ASSERT_EQ(file.Write(event), File::eOk);
      }
   }
   ASSERT_TRUE(ClassListOf(path.Path()).fUncompressed);
   testing::internal::CaptureStderr();
   File file(path.c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   EXPECT_EQ(diagnostics, "");
   Event event;
   for (unsigned int i = 1; i <= 3; ++i) {
      ASSERT_EQ(file.ReadNext(event), File::eOk);
      EXPECT_EQ(event.GetTrigger().GetT3Sec(), i);
   }
}

} // namespace
