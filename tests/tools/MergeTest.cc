// mdevent merge: one file in the inputs' order, numbered afresh, never written over its own inputs.

#include "ProgramRun.h"

#include "MdFile.h"
#include "MdFileName.h"

#include <TBufferJSON.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using md::test::Execute;
using md::test::Lines;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;
using md::test::Threaded;

/// The event with what reading sets from the key (identifier, trigger text and identifier) cleared, so
/// that the same stored event compares equal under any key name.
std::string StoredContent(md::Event event)
{
   event.SetId(0);
   event.GetTrigger().SetT3Algorithm("");
   return TBufferJSON::ToJSON(&event).Data();
}

std::vector<std::string> KeyNames(const std::string& file)
{
   std::vector<std::string> names;
   md::File in(file.c_str(), md::File::eRead);
   md::Event event;
   for (int result; (result = in.ReadNext(event)) != md::File::eEnd;)
      names.push_back(result == md::File::eOk ? event.GetTrigger().GetT3Algorithm() : "");
   return names;
}

class Merge : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      fFirst.reset(new TempFile("first"));
      fSecond.reset(new TempFile("second"));
      ASSERT_EQ(Execute(Program("md-acquire") + " --events 5 --seed 3 " + Quoted(fFirst->Path())).fStatus, 0);
      ASSERT_EQ(Execute(Program("md-acquire") + " --events 4 --seed 4 " + Quoted(fSecond->Path())).fStatus, 0);
   }
   static void TearDownTestSuite()
   {
      fFirst.reset();
      fSecond.reset();
   }

   static std::unique_ptr<TempFile> fFirst;
   static std::unique_ptr<TempFile> fSecond;
};

std::unique_ptr<TempFile> Merge::fFirst;
std::unique_ptr<TempFile> Merge::fSecond;

// The order given is kept, whatever the names' order, and an input named twice is copied twice; so too
// when helpers read ahead and write.
TEST_F(Merge, ReadsInTheInputsOrderNumberedAfresh)
{
   const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{fFirst->Path(), fSecond->Path()}, ""},
      {{fSecond->Path(), fFirst->Path(), fSecond->Path()}, ""},
      {{fSecond->Path(), fFirst->Path(), fSecond->Path()}, "--threads 3 "},
      {{fSecond->Path(), fFirst->Path(), fSecond->Path()}, "--threads 8 "}};
   for (const auto& c : cases) {
      const std::vector<std::string>& order = c.first;
      std::string inputs;
      for (const std::string& input : order)
         inputs += Quoted(input) + " ";
      SCOPED_TRACE(c.second + inputs);
      TempFile merged("merged");
      const Outcome outcome =
         Execute(Threaded(Program("mdevent") + " merge " + c.second + inputs + "-o " + Quoted(merged.Path())));
      ASSERT_EQ(outcome.fStatus, 0) << outcome.fErr;
      md::File sequence(order);
      const unsigned int events = sequence.NumberOfEvents();
      EXPECT_EQ(outcome.fOut, "merged " + std::to_string(events) + " events from " + std::to_string(order.size()) +
                                 " files into " + merged.Path() + "\n");

      const std::vector<std::string> names = KeyNames(merged.Path());
      ASSERT_EQ(names.size(), events);
      for (std::size_t i = 0; i < names.size(); ++i)
         EXPECT_NE(names[i].find("#Id:" + std::to_string(i + 1) + "#"), std::string::npos) << names[i];

      md::File output(merged.c_str(), md::File::eRead);
      for (unsigned int position = 1; position <= events; ++position) {
         md::Event original;
         md::Event copy;
         ASSERT_EQ(sequence.Read(original, position), md::File::eOk);
         ASSERT_EQ(output.Read(copy, position), md::File::eOk);
         EXPECT_EQ(StoredContent(copy), StoredContent(original)) << position;
      }
   }
}

// --compression as md-acquire takes it: the events of the output are compressed so, block by block.
TEST_F(Merge, CompressesTheEventsAsAsked)
{
   // Six blocks: the five events, and the class descriptions.
   const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "(zlib, level 1); blocks: 6 zlib\n"}, {" --compression zstd:5", "(zstd, level 5); blocks: 6 zstd;"}};
   for (const auto& c : cases) {
      TempFile merged("merged");
      ASSERT_EQ(Execute(Program("mdevent") + " merge" + c.first + " " + Quoted(fFirst->Path()) + " -o " +
                        Quoted(merged.Path()))
                   .fStatus,
                0)
         << c.first;
      const Outcome checked = Execute(Program("mdevent") + " check -q " + Quoted(merged.Path()));
      EXPECT_NE(checked.fOut.find(c.second), std::string::npos) << c.first << "\n" << checked.fOut;
   }
}

TEST_F(Merge, CopiesOnlyTheSelection)
{
   TempFile merged("merged");
   const std::string inputs = Quoted(fFirst->Path()) + " " + Quoted(fSecond->Path());
   const Outcome outcome =
      Execute(Program("mdevent") + " merge --trigger T3 -e 2: " + inputs + " -o " + Quoted(merged.Path()));
   ASSERT_EQ(outcome.fStatus, 0) << outcome.fErr;

   std::vector<std::string> expected;
   for (const std::string& line : Lines(Execute(Program("mdevent") + " ls --trigger T3 -e 2: " + inputs).fOut))
      if (line.find("#T3#") != std::string::npos)
         expected.push_back(line);
   const std::vector<std::string> names = KeyNames(merged.Path());
   ASSERT_EQ(names.size(), expected.size());
   ASSERT_FALSE(names.empty()) << "the seeds give no T3 event after the first";
   for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(names[i].rfind("#T3#Id:" + std::to_string(i + 1) + "#", 0), 0u) << names[i];
}

TEST_F(Merge, NeverWritesOverItsInputsOrAnExistingFile)
{
   TempFile link("link");
   ASSERT_EQ(::symlink(fFirst->c_str(), link.c_str()), 0);
   const std::string before = md::test::ReadText(fFirst->Path());
   const std::string folder = fFirst->Path().substr(0, fFirst->Path().rfind('/'));
   const std::string otherSpelling = folder + "/./" + fFirst->Path().substr(folder.size() + 1);
   for (const std::string& output : {link.Path(), otherSpelling}) {
      const Outcome outcome = Execute(Program("mdevent") + " merge --force " + Quoted(fSecond->Path()) + " " +
                                      Quoted(fFirst->Path()) + " -o " + Quoted(output));
      EXPECT_EQ(outcome.fStatus, 1) << output;
      EXPECT_NE(outcome.fErr.find("is one of the inputs"), std::string::npos) << outcome.fErr;
   }
   EXPECT_EQ(md::test::ReadText(fFirst->Path()), before);

   TempFile existing("existing");
   md::test::WriteBytes(existing.Path(), "keep me");
   const std::string merge =
      Program("mdevent") + " merge " + Quoted(fSecond->Path()) + " -o " + Quoted(existing.Path());
   EXPECT_EQ(Execute(merge).fStatus, 1);
   EXPECT_EQ(md::test::ReadText(existing.Path()), "keep me");
   EXPECT_EQ(Execute(merge + " --force").fStatus, 0);
   EXPECT_EQ(KeyNames(existing.Path()).size(), 4u);
}

} // namespace

namespace {

// Before, the guard compared the literal name while the library opened the name as ROOT parses it:
// -o 'IN?x=1', 'IN#x' and 'file:IN' replaced the input with its own selection, and 'IN?filetype=raw'
// crashed and left it empty. A local name is now the file of that name, and a URL is never written.
TEST_F(Merge, AnOutputNameIsTheFileItNamesAndNeverAUrl)
{
   const std::string before = md::test::ReadText(fFirst->Path());
   struct Case {
      std::string fOutput;
      int fStatus;
      const char* fSays;
   };
   const std::string in = fFirst->Path();
   std::size_t t3 = 0;
   for (const std::string& name : KeyNames(in))
      t3 += name.rfind("#T3#", 0) == 0 ? 1 : 0;
   ASSERT_GT(t3, 0u);
   const std::string merged = "merged " + std::to_string(t3) + " events";
   for (const Case& c : {Case{in + "?x=1", 0, merged.c_str()}, Case{in + "#x", 0, merged.c_str()},
                         Case{in + "?filetype=raw", 0, merged.c_str()},
                         Case{"file:" + in, 1, "a URL; files are written only to local paths; nothing written"},
                         Case{"root://127.0.0.1:1/" + in, 1, "a URL; files are written only to local paths"}}) {
      SCOPED_TRACE(c.fOutput);
      const Outcome outcome =
         Execute(Program("mdevent") + " merge " + Quoted(in) + " --trigger T3 -o " + Quoted(c.fOutput));
      EXPECT_EQ(outcome.fStatus, c.fStatus) << outcome.fErr;
      EXPECT_NE((outcome.fOut + outcome.fErr).find(c.fSays), std::string::npos) << outcome.fOut << outcome.fErr;
      EXPECT_EQ(md::test::ReadText(in), before);
      if (c.fStatus == 0) {
         EXPECT_EQ(KeyNames(c.fOutput).size(), t3);
         std::remove(c.fOutput.c_str());
      }
   }
}

// ROOT reads a root:// URL of this machine as the local file when it can: the guard compares what is
// read, so such a URL of an input is that input.
TEST_F(Merge, AUrlThatROOTReadsFromTheDiskIsTheFileItReads)
{
   const std::string before = md::test::ReadText(fFirst->Path());
   const std::string url = "root://localhost/" + fFirst->Path();
   ASSERT_EQ(md::LocalPath(url), fFirst->Path());
   const Outcome outcome =
      Execute(Program("mdevent") + " merge --force " + Quoted(url) + " -o " + Quoted(fFirst->Path()));
   EXPECT_EQ(outcome.fStatus, 1);
   EXPECT_NE(outcome.fErr.find("is one of the inputs (" + url + ")"), std::string::npos) << outcome.fErr;
   EXPECT_EQ(md::test::ReadText(fFirst->Path()), before);
   EXPECT_EQ(KeyNames(url), KeyNames(fFirst->Path()));
}

// Before, md-acquire 'hash#1.root' wrote "hash", 'what?.root' "what" and '$HOME.root' a file beside the
// home folder, and `mdevent ls` of the name just written said "no such file".
TEST(NamesOfFiles, WhatIsWrittenUnderANameIsListedUnderIt)
{
   TempFile folderMark("names");
   const std::string folder = folderMark.Path() + ".d";
   ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
   for (const std::string name : {"hash#1.root", "what?.root", "$HOME.root", "a.root?x=1"}) {
      SCOPED_TRACE(name);
      const std::string path = folder + "/" + name;
      ASSERT_EQ(Execute(Program("md-acquire") + " -q --events 3 " + Quoted(path)).fStatus, 0);
      const Outcome listed = Execute(Program("mdevent") + " ls " + Quoted(path));
      EXPECT_EQ(listed.fStatus, 0) << listed.fErr;
      EXPECT_EQ(Lines(listed.fOut).back(), "total: 3 events in 1 file");
      std::remove(path.c_str());
   }
   EXPECT_EQ(::rmdir(folder.c_str()), 0); // nothing else was written there
}

} // namespace
