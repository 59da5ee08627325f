// mdevent convert and mdevent draw, run as a user runs them.

#include "ProgramRun.h"
#include "TempFile.h"

#include <ROOT/RDataFrame.hxx>
#include <TASImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using md::test::Execute;
using md::test::Lines;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;

// Runs the installed programs as separate processes and judges them by exit status, output and
// error text. md-acquire writes five events to fFirst and four to fSecond; read as one sequence
// they have positions 1 to 5 and 6 to 9.
class Commands : public testing::Test {
protected:
   void SetUp() override
   {
      // An ASSERT that fails in SetUp keeps the test body from running on missing inputs.
      ASSERT_EQ(Execute(Program("md-acquire") + " -q --events 5 --seed 3 " + Quoted(fFirst.Path())).fStatus, 0);
      ASSERT_EQ(Execute(Program("md-acquire") + " -q --events 4 --seed 4 " + Quoted(fSecond.Path())).fStatus, 0);
   }

   TempFile fFirst{"commands_first"};
   TempFile fSecond{"commands_second"};
   // Nothing may exist at this path yet: convert without -f refuses an existing output.
   TempFile fCopy{"commands_copy"};
};

TEST_F(Commands, ConvertCopiesTheChosenEventsAndConvertsTheRestAfterABadInput)
{
   TempFile missing("commands_missing");
   // The range 4:7 counts over the whole sequence, in which the missing file takes no position: 4
   // and 5 are the last two events of fFirst, 6 and 7 the first two of fSecond.
   const Outcome run =
      Execute(Program("mdevent") + " convert -q " + Quoted(fFirst.Path()) + " " + Quoted(missing.Path()) + " " +
              Quoted(fSecond.Path()) + " -e 4:7 -o " + Quoted(fCopy.Path()));
   EXPECT_EQ(run.fStatus, 1);
   EXPECT_NE(run.fErr.find(missing.Path()), std::string::npos) << run.fErr;
   // The missing input is not counted among the files, and the summary appears in spite of -q.
   EXPECT_EQ(run.fOut, "converted 4 events from 2 files into " + fCopy.Path() + "\n");

   ROOT::RDataFrame copy("events", fCopy.Path());
   // The vector is copied out because the result pointer is a temporary that ends with the
   // statement.
   const std::vector<std::uint32_t> positions = *copy.Take<std::uint32_t>("position");
   const std::vector<std::string> files = *copy.Take<std::string>("file");
   EXPECT_EQ(positions, (std::vector<std::uint32_t>{4, 5, 6, 7}));
   EXPECT_EQ(files, (std::vector<std::string>{fFirst.Path(), fFirst.Path(), fSecond.Path(), fSecond.Path()}));
   // Position 6 is the first event of fSecond, yet its identifier in the copy is 6 and not 1.
   EXPECT_EQ(*copy.Take<std::uint32_t>("id"), positions) << "an event is numbered with its position";
}

TEST_F(Commands, ConvertLeavesAnExistingFileAndTheInputsAlone)
{
   const std::string convert = Program("mdevent") + " convert -q " + Quoted(fFirst.Path()) + " -o ";
   ASSERT_EQ(Execute(convert + Quoted(fCopy.Path())).fStatus, 0);
   const Outcome again = Execute(convert + Quoted(fCopy.Path()));
   EXPECT_EQ(again.fStatus, 1);
   EXPECT_NE(again.fErr.find("exists"), std::string::npos) << again.fErr;
   EXPECT_EQ(Execute(convert + Quoted(fCopy.Path()) + " -f").fStatus, 0);
   // -f permits replacing an old output but not an input; the ls below checks that the input can
   // still be read.
   const Outcome onto = Execute(convert + Quoted(fFirst.Path()) + " -f");
   EXPECT_EQ(onto.fStatus, 1);
   EXPECT_NE(onto.fErr.find("is one of the inputs"), std::string::npos) << onto.fErr;
   EXPECT_EQ(Execute(Program("mdevent") + " ls -q " + Quoted(fFirst.Path())).fStatus, 0);
}

// Before, ls listed the copy's RNTuple as an event of unknown trigger, dump said that position 1 held no
// event, and md-rdf-analysis, given an event file, only that RDataFrame found no dataset "events".
TEST_F(Commands, ACopyAndAnEventFileGivenInEachOthersPlaceAreNamedAsSuch)
{
   ASSERT_EQ(
      Execute(Program("mdevent") + " convert -q " + Quoted(fFirst.Path()) + " -o " + Quoted(fCopy.Path())).fStatus, 0);
   // The copy is given first, so the event file is reached only if the command goes on after the
   // error. Position 1 for dump is then the first event of fSecond.
   for (const char* command : {"ls -q", "dump -e 1"}) {
      const Outcome run =
         Execute(Program("mdevent") + " " + command + " " + Quoted(fCopy.Path()) + " " + Quoted(fSecond.Path()));
      EXPECT_EQ(run.fStatus, 1) << command;
      // The whole error text is compared, so an extra message, for example from ROOT, fails the
      // test too.
      EXPECT_EQ(run.fErr, "mdevent: " + fCopy.Path() + ": a columnar copy: read it with RDataFrame or uproot\n")
         << command;
      EXPECT_NE(run.fOut.find("#Id:1#"), std::string::npos) << command << ": the event file is read all the same";
   }
   TempFile histograms("commands_histograms");
   // HoldsEventFiles recognises the event file by its first key name and ends the program with 1
   // before any histogram file is opened.
   const Outcome analysed =
      Execute(Program("md-rdf-analysis") + " -j 1 -o " + Quoted(histograms.Path()) + " " + Quoted(fFirst.Path()));
   EXPECT_EQ(analysed.fStatus, 1);
   EXPECT_EQ(analysed.fErr, "md-rdf-analysis: " + fFirst.Path() +
                               ": an event file, not a columnar copy: run `mdevent "
                               "convert " +
                               fFirst.Path() + " -o COPY.root` first\n");
}

TEST_F(Commands, DrawWritesAPagePerEventOfTheSizeAskedAndListsTheFiles)
{
   const std::string stem = fFirst.Path() + "-picture";
   const Outcome two =
      Execute(Program("mdevent") + " draw -q " + Quoted(fFirst.Path()) + " -e 1,3 -o " + Quoted(stem + ".png"));
   ASSERT_EQ(two.fStatus, 0) << two.fErr;
   // With several events chosen, each page name gets the event's position, so 1 and 3 and not a
   // running 1 and 2.
   EXPECT_EQ(Lines(two.fOut), (std::vector<std::string>{stem + "-1.png", stem + "-3.png"}));
   for (const std::string& page : Lines(two.fOut)) {
      TASImage image(page.c_str());
      EXPECT_EQ(image.GetWidth(), 1600u) << page;
      EXPECT_EQ(image.GetHeight(), 1200u) << page;
      // The pages have names derived from fFirst's path, which no TempFile holds, so the test
      // removes them itself.
      std::remove(page.c_str());
   }

   // A single event is written under the name as given, without a number.
   const Outcome one = Execute(Program("mdevent") + " draw -q " + Quoted(fFirst.Path()) +
                               " -e 2 --width 800 --height 500 -o " + Quoted(stem + ".png"));
   ASSERT_EQ(one.fStatus, 0) << one.fErr;
   TASImage image((stem + ".png").c_str());
   EXPECT_EQ(image.GetWidth(), 800u);
   EXPECT_EQ(image.GetHeight(), 500u);
   std::remove((stem + ".png").c_str());

   // fFirst has only five events, so position 9 lies past the end; that has to give status 1 and a
   // single line of error.
   const Outcome past =
      Execute(Program("mdevent") + " draw -q " + Quoted(fFirst.Path()) + " -e 9 -o " + Quoted(stem + ".pdf"));
   EXPECT_EQ(past.fStatus, 1);
   EXPECT_EQ(Lines(past.fErr).size(), 1u) << past.fErr;
}

} // namespace
