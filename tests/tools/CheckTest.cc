// mdevent check on files of this release, of other class versions and with faults of their own: which it
// reports faithful, and the line that says why the others are not.

#include "ProgramRun.h"

#include "MdFile.h"

#include <TClass.h>
#include <TFile.h>
#include <TNamed.h>
#include <TObjArray.h>
#include <TStreamerElement.h>
#include <TVirtualStreamerInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using md::test::Execute;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;

std::string Reference(const char* name)
{
   return std::string(MDEVENT_REFERENCE_DIR) + "/" + name;
}

md::Event SmallEvent()
{
   md::Event event;
   md::Module* module = event.MakeCounter(3)->MakeModule(1);
   module->AddRawSample(1, 2);
   module->MakeChannel(4)->SetTimes({{5, md::Trace<char>(3, 0.5, 'x')}});
   return event;
}

void WriteEvents(const std::string& path, int compression = md::File::kDefaultCompression)
{
   md::File file(path.c_str(), md::File::eRecreate, compression);
   md::Event event = SmallEvent();
   ASSERT_EQ(file.Write(event), md::File::eOk);
   ASSERT_EQ(file.Close(), md::File::eOk);
}

/// Writes a file whose description of md::Counter gives fId another title, as a build with another
/// comment on that member would.
void WriteWithWrongTitle(const std::string& path)
{
   TObject* element = TClass::GetClass("md::Counter")->GetStreamerInfo()->GetElements()->FindObject("fId");
   ASSERT_NE(element, nullptr);
   auto* member = static_cast<TStreamerElement*>(element);
   const std::string title = member->GetTitle();
   member->SetTitle("/< wrong title");
   WriteEvents(path);
   member->SetTitle(title.c_str());
}

/// A file whose writer stopped before closing it: its last quarter, key list and class descriptions
/// included, is gone.
void WriteIncomplete(const std::string& path)
{
   {
      md::File file(path.c_str(), md::File::eRecreate);
      for (int i = 0; i < 12; ++i) {
         md::Event event = SmallEvent();
         ASSERT_EQ(file.Write(event), md::File::eOk);
      }
   }
   const std::string whole = md::test::ReadText(path);
   md::test::WriteBytes(path, whole.substr(0, whole.size() * 3 / 4));
}

/// A closed file that a writer opened for update and appended to, then died without closing: the key
/// list on the disk is the earlier run's.
void WriteKilledAppend(const std::string& path)
{
   WriteEvents(path);
   std::string left;
   {
      md::File file(path.c_str(), md::File::eUpdate);
      md::Event event = SmallEvent();
      ASSERT_EQ(file.Write(event), md::File::eOk);
      left = md::test::ReadText(path);
   }
   md::test::WriteBytes(path, left);
}

void WriteWithANote(const std::string& path)
{
   md::File file(path.c_str(), md::File::eRecreate);
   md::Event event = SmallEvent();
   ASSERT_EQ(file.Write(event), md::File::eOk);
   TNamed("note", "not an event").Write();
   ASSERT_EQ(file.Close(), md::File::eOk);
}

struct Case {
   const char* fName;
   std::function<void(const std::string& path)> fWrite; ///< null: fReference is checked as it is
   const char* fReference;
   bool fFaithful;
   const char* fLine; ///< the start of a line the report must hold
};

const Case kCases[] = {
   {"ThisRelease", nullptr, "release-1.0.0.root", true, "  ok    classes: 10 described as this library describes them"},
   {"WrittenNow", [](const std::string& path) { WriteEvents(path); }, nullptr, true,
    "  ok    events: 1 of 1 keys read"},
   {"OlderModule", nullptr, "module-v1.root", true,
    "  note  class md::Module: version 1, this library's 2: read through ROOT's schema evolution, by member name"},
   {"LaterEvent", nullptr, "event-v5.root", false,
    "  off   class md::Event: version 5, this library's 4: a later layout, whose new members this library does not "
    "read"},
   {"WrongTitle", WriteWithWrongTitle, nullptr, false,
    "  off   class md::Counter: member fId titled \"/< wrong title\", this library's \"/< Counter Id\""},
   {"ZstdBlocks", [](const std::string& path) { WriteEvents(path, 505); }, nullptr, false,
    "  off   compression: setting 505 (zstd, level 5); blocks: 2 zstd; this library writes zlib, which every ROOT "
    "reads"},
   {"KeyOfAnotherClass", WriteWithANote, nullptr, false, "  off   key 2 \"note\" (TNamed): not read as an event"},
   {"Incomplete", WriteIncomplete, nullptr, false,
    "  off   file: incomplete (not closed by its writer, or its key list or class descriptions damaged); "},
   // Before, such a file was faithful: the appended events were not even counted.
   {"KilledAppendingWriter", WriteKilledAppend, nullptr, false,
    "  off   file: incomplete (not closed by its writer, or its key list or class descriptions damaged); 2 keys "
    "recovered"},
   {"NotARootFile", [](const std::string& path) { md::test::WriteBytes(path, "no ROOT file\n"); }, nullptr, false,
    "  off   file: not a ROOT file"},
};

class Check : public testing::TestWithParam<Case> {};

TEST_P(Check, ReportsWhetherTheFileIsFaithfulAndWhy)
{
   const Case& c = GetParam();
   TempFile written("check");
   std::string path = c.fReference ? Reference(c.fReference) : written.Path();
   if (c.fWrite)
      c.fWrite(path);
   const Outcome checked = Execute(Program("mdevent") + " check -q " + Quoted(path));
   EXPECT_FALSE(checked.fSignalled);
   EXPECT_EQ(checked.fStatus, c.fFaithful ? 0 : 1) << checked.fOut << checked.fErr;
   EXPECT_EQ(checked.fOut.rfind(path + (c.fFaithful ? ": faithful\n" : ": not faithful\n"), 0), 0u) << checked.fOut;
   EXPECT_NE(checked.fOut.find("\n" + std::string(c.fLine)), std::string::npos) << checked.fOut;
}

INSTANTIATE_TEST_SUITE_P(Files, Check, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.fName); });

TEST(CheckSeveralFiles, FailsWhenOneFileIsNotFaithfulAndReportsEveryFile)
{
   const std::string good = Reference("release-1.0.0.root");
   const std::string later = Reference("event-v5.root");
   // The file that is not faithful first and last: the status is not the last file's alone.
   for (const std::string& files : {Quoted(good) + " " + Quoted(later), Quoted(later) + " " + Quoted(good)}) {
      const Outcome checked = Execute(Program("mdevent") + " check -q " + files);
      EXPECT_EQ(checked.fStatus, 1) << files;
      EXPECT_NE(checked.fOut.find(good + ": faithful\n"), std::string::npos) << checked.fOut;
      EXPECT_NE(checked.fOut.find(later + ": not faithful\n"), std::string::npos) << checked.fOut;
   }
}

// Before, ROOT wrote a line for each key it recovered from a cut file, thousands for a day of data,
// twice over, before the findings.
TEST(CheckIncomplete, SaysWhatItRecoveredWithoutRootsLineForEachKey)
{
   TempFile cut("cut");
   WriteIncomplete(cut.Path());
   const Outcome checked = Execute(Program("mdevent") + " check -q " + Quoted(cut.Path()));
   EXPECT_EQ(checked.fStatus, 1);
   EXPECT_NE(checked.fOut.find(" keys recovered\n"), std::string::npos) << checked.fOut;
   EXPECT_EQ(checked.fErr.find("TFile::Recover"), std::string::npos) << checked.fErr;
   EXPECT_LE(md::test::Lines(checked.fErr).size(), 1u) << checked.fErr; // md::File's own "Recovered" line
}

} // namespace
