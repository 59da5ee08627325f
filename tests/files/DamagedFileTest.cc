#include "FileTestKit.h"
#include "PlacedFile.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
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

Long64_t BigEndian(const std::string& bytes, Long64_t at, int width)
{
   Long64_t value = 0;
   for (int i = 0; i < width; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)]);
   return value;
}

/// A closed file of kEvents events (stored compressed), and where its records and fields are.
struct Layout {
   std::string fBytes;
   Long64_t fNbytesName = 0;            ///< the file header's length of the top directory's key and name
   Long64_t fKeyListData = 0;           ///< the first entry of the key list
   std::vector<Long64_t> fKeyListEntry; ///< each entry of the key list
   Long64_t fSeekInfo = 0;              ///< the class descriptions
   Long64_t fNbytesInfo = 0;
   std::vector<Long64_t> fKeySeek; ///< each event's record
   std::vector<Long64_t> fKeyLen;  ///< and its header's length
};

Layout Measure()
{
   TempFile path("damaged-source");
   std::vector<Event> events;
   for (unsigned int i = 1; i <= kEvents; ++i)
      events.push_back(MakeEvent(20, Trigger::eT3, Trigger::eVoid, static_cast<int>(i)));
   md::test::WriteFile(path.Path(), events);
   Layout layout;
   layout.fBytes = ReadBytes(path.Path());
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   layout.fNbytesName = BigEndian(layout.fBytes, 28, 4);
   const Long64_t keyList = file->GetSeekKeys();
   layout.fKeyListData = keyList + BigEndian(layout.fBytes, keyList + 14, 2) + 4;
   // Each entry is a key header as the record's own, its length (fKeylen) 14 bytes in.
   for (Long64_t entry = layout.fKeyListData; layout.fKeyListEntry.size() < kEvents;
        entry += BigEndian(layout.fBytes, entry + 14, 2))
      layout.fKeyListEntry.push_back(entry);
   layout.fSeekInfo = file->GetSeekInfo();
   layout.fNbytesInfo = file->GetNbytesInfo();
   TIter next(file->GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next())) {
      layout.fKeySeek.push_back(key->GetSeekKey());
      layout.fKeyLen.push_back(key->GetKeylen());
   }
   return layout;
}

/// What a damaged file must give: refused, recovered whole, or sound but for one event.
enum Outcome { eRefused, eRecovered, eSixthUnreadable };

/// One byte of the file set to another value, or raised by fValue.
struct Damage {
   const char* fWhat;
   Long64_t (*fAt)(const Layout&);
   unsigned char fValue;
   Outcome fOutcome;
   bool fRaise = false;
};

void PrintTo(const Damage& d, std::ostream* os)
{
   *os << d.fWhat;
}

// Fields of the file header (TFile's layout, small form) and of the top directory record.
Long64_t FormatVersion(const Layout&)
{
   return 6;
}
Long64_t EndOfFile(const Layout&)
{
   return 12;
}
Long64_t NameRecordLength(const Layout&)
{
   return 28;
}
Long64_t ClassDescriptionsLength(const Layout&)
{
   return 41;
}
Long64_t DirectoryPosition(const Layout&)
{
   return 100 + 18;
}
Long64_t KeyListLength(const Layout& l)
{
   return 100 + l.fNbytesName + 10;
}
// The key list's first entry: its stored length, then the length of its class name.
Long64_t KeyListEntryLength(const Layout& l)
{
   return l.fKeyListData;
}
Long64_t KeyListEntryClassName(const Layout& l)
{
   return l.fKeyListData + 26;
}
Long64_t KeyListEntryObjectLength(const Layout& l)
{
   return l.fKeyListData + 8;
}
// The low byte of the sixth entry's stored length: a few bytes more still end inside the file, so
// only the comparison with the record's own header finds the change.
Long64_t SixthKeyListEntryLengthLowByte(const Layout& l)
{
   return l.fKeyListEntry[5] + 3;
}
Long64_t ClassDescriptionsData(const Layout& l)
{
   return l.fSeekInfo + l.fNbytesInfo / 2;
}
// The sixth event's record: its length and its uncompressed length as stored on the disk, and the
// uncompressed length in its first compression block header.
Long64_t RecordLength(const Layout& l)
{
   return l.fKeySeek[5];
}
Long64_t RecordObjectLength(const Layout& l)
{
   return l.fKeySeek[5] + 8;
}
Long64_t BlockUncompressedLength(const Layout& l)
{
   return l.fKeySeek[5] + l.fKeyLen[5] + 8;
}

/// Each damaged file is read from this machine's disk and through the XRootD server.
class DamagedByte : public testing::TestWithParam<std::tuple<Damage, Where>> {
protected:
   static void SetUpTestSuite() { fgLayout = Measure(); }
   static Layout fgLayout;
};

Layout DamagedByte::fgLayout;

// Before, each of these crashed the reader or let an exception out of the library: a wrong name record
// length or key list length made TFile::Init read or allocate without bound, a wrong class-description
// length threw from the constructor, a damaged key list entry overran TKey's buffers, and lengths that
// disagree in an event's record overflowed the buffer ROOT read it into; and a remote file went to ROOT
// unchecked.
TEST_P(DamagedByte, IsRefusedOrReadWithoutCrashing)
{
   const Damage& d = std::get<0>(GetParam());
   MD_REQUIRE_PLACE(std::get<1>(GetParam()));
   std::string bytes = fgLayout.fBytes;
   const std::size_t at = static_cast<std::size_t>(d.fAt(fgLayout));
   const auto stored = static_cast<unsigned char>(bytes[at]);
   const unsigned value = d.fRaise ? stored + d.fValue : d.fValue;
   ASSERT_NE(stored, value);
   ASSERT_LE(value, 0xffu) << "the raised byte would carry into the next";
   bytes[at] = static_cast<char>(value);
   const PlacedFile path(std::get<1>(GetParam()), "damaged");
   WriteBytes(path.Path(), bytes);
   path.Publish();

   testing::internal::CaptureStderr();
   File file;
   const int opened = file.Open(path.Name().c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   if (d.fOutcome == eRefused) {
      EXPECT_EQ(opened, File::eFailure);
      EXPECT_NE(diagnostics.find("Error opening file: " + path.Name() + "\n"), std::string::npos) << diagnostics;
      return;
   }
   ASSERT_EQ(opened, File::eOk) << diagnostics;
   const bool recovered =
      diagnostics.find("Recovered 12 events from incomplete file: " + path.Name() + "\n") != std::string::npos;
   EXPECT_EQ(recovered, d.fOutcome == eRecovered) << diagnostics;
   EXPECT_EQ(file.NumberOfEvents(), kEvents);
   Event event;
   for (unsigned int i = 1; i <= kEvents; ++i) {
      const int expected = d.fOutcome == eSixthUnreadable && i == 6 ? File::eFailure : File::eOk;
      Event kept = MakeEvent(1, Trigger::eNone, Trigger::eVoid, 99);
      Event& target = expected == File::eOk ? event : kept;
      ASSERT_EQ(file.ReadNext(target), expected) << "event " << i;
      EXPECT_EQ(target.GetTrigger().GetT3Sec(), expected == File::eOk ? i : 99u);
      EXPECT_EQ(file.Read(target, i), expected) << "position " << i;
   }
   EXPECT_EQ(file.ReadNext(event), File::eEnd);
}

INSTANTIATE_TEST_SUITE_P(
   SingleBytes, DamagedByte,
   testing::Combine(testing::Values(Damage{"FormatVersion", FormatVersion, 0x00, eRefused},
                                    Damage{"NameRecordLength", NameRecordLength, 0x40, eRefused},
                                    Damage{"DirectoryPosition", DirectoryPosition, 0x7f, eRefused},
                                    Damage{"EndOfFile", EndOfFile, 0x7f, eRecovered},
                                    Damage{"ClassDescriptionsLength", ClassDescriptionsLength, 0x7f, eRecovered},
                                    Damage{"ClassDescriptionsData", ClassDescriptionsData, 0x00, eRecovered},
                                    Damage{"KeyListLength", KeyListLength, 0x7f, eRecovered},
                                    Damage{"KeyListEntryLength", KeyListEntryLength, 0x7f, eRecovered},
                                    Damage{"KeyListEntryClassName", KeyListEntryClassName, 0xff, eRecovered},
                                    Damage{"KeyListEntryObjectLength", KeyListEntryObjectLength, 0x00, eRecovered},
                                    Damage{"RecordLength", RecordLength, 0x7f, eSixthUnreadable},
                                    Damage{"KeyListEntryLengthByFourBytes", SixthKeyListEntryLengthLowByte, 4,
                                           eSixthUnreadable, true},
                                    Damage{"RecordObjectLength", RecordObjectLength, 0x00, eSixthUnreadable},
                                    Damage{"BlockUncompressedLength", BlockUncompressedLength, 0x7f, eSixthUnreadable}),
                    testing::Values(Where::eLocal, Where::eRemote)),
   [](const testing::TestParamInfo<std::tuple<Damage, Where>>& param) {
      return std::string(std::get<0>(param.param).fWhat) + md::test::WhereName(std::get<1>(param.param));
   });

// Before, a trigger type or level beyond its enumeration, which any file may store, was undefined behaviour
// to copy (Trigger::operator=) and to name a key by (UndefinedBehaviorSanitizer reported both).
TEST(StoredTrigger, BeyondItsEnumerationsIsReadCopiedAndWrittenAsStored)
{
   TempFile first("trigger-first"), second("trigger-second");
   Event event = MakeEvent(2, Trigger::eOccupancy, static_cast<Trigger::OccLevel>(-5), 7);
   event.GetTrigger().SetType(static_cast<Trigger::TriggerType>(100000));
   md::test::WriteFile(first.Path(), {event});

   File reader(first.c_str(), File::eRead);
   Event read;
   ASSERT_EQ(reader.ReadNext(read), File::eOk);
   const Event copy(read);
   EXPECT_EQ(static_cast<int>(copy.GetTrigger().Type()), 100000);
   EXPECT_EQ(static_cast<int>(copy.GetTrigger().OccupancyLevel()), -5);
   EXPECT_EQ(copy.GetTrigger().GetT3Algorithm(), "##Id:1#Counters:2#");
   {
      File writer(second.c_str(), File::eRecreate);
      Event again(copy);
      ASSERT_EQ(writer.Write(again), File::eOk);
   }
   File back(second.c_str(), File::eRead);
   std::string name;
   ASSERT_EQ(back.GetKeyName(1, name), File::eOk);
   EXPECT_EQ(name, "##Id:1#Counters:2#");
}

/// A name that holds no regular file, in the test's temporary folder, removed with the guard.
class NotAFile {
public:
   enum Kind { eFifo, eDirectory };
   explicit NotAFile(Kind kind) : fPath("notafile")
   {
      fMade = kind == eFifo ? ::mkfifo(fPath.c_str(), 0600) == 0 : ::mkdir(fPath.c_str(), 0700) == 0;
   }
   ~NotAFile() { ::rmdir(fPath.c_str()); }
   bool Made() const { return fMade; }
   const std::string& Path() const { return fPath.Path(); }

private:
   TempFile fPath;
   bool fMade;
};

// Before, a FIFO blocked the opening for ever, and recreate replaced an empty directory or a FIFO.
TEST(NotARegularFile, IsRefusedAtOnceInEveryModeAndLeftInPlace)
{
   for (const NotAFile::Kind kind : {NotAFile::eFifo, NotAFile::eDirectory}) {
      NotAFile name(kind);
      ASSERT_TRUE(name.Made());
      for (const File::Mode mode : {File::eRead, File::eUpdate, File::eRecreate}) {
         ::alarm(60); // a blocked opening fails the test instead of hanging it
         testing::internal::CaptureStderr();
         File file;
         EXPECT_EQ(file.Open(name.Path().c_str(), mode), File::eFailure);
         EXPECT_EQ(file.Open(name.Path().c_str()), File::eFailure);
         EXPECT_EQ(testing::internal::GetCapturedStderr(),
                   "Error opening file: " + name.Path() + "\nError opening file: " + name.Path() + "\n");
         ::alarm(0);
         struct stat status;
         ASSERT_EQ(::stat(name.Path().c_str(), &status), 0);
         EXPECT_EQ(S_ISFIFO(status.st_mode), kind == NotAFile::eFifo);
         EXPECT_EQ(S_ISDIR(status.st_mode), kind == NotAFile::eDirectory);
      }
   }
   testing::internal::CaptureStderr();
   File file;
   EXPECT_EQ(file.Open("/dev/null", File::eRecreate), File::eFailure);
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file: /dev/null\n");
}

} // namespace
