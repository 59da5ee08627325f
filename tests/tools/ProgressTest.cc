// Progress of long work on a terminal, and output that leaves as soon as it is known.

#include "ProgramRun.h"

#include "Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using md::test::Execute;
using md::test::ExecuteOnTerminal;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;
using md::tools::Progress;

const std::string kErase = "\r\033[K";

TEST(ProgressBar, ShowsShareRateAndTimeLeft)
{
   EXPECT_EQ(Progress::Render(50, 100, "events", 10.0, 80),
             "[################................]   50%  50/100 events  5.0 events/s  0:10 left");
   EXPECT_EQ(Progress::Render(100, 100, "events", 2.0, 80),
             "[##############################]  100%  100/100 events  50.0 events/s  0:00 left");
   // Without a total: the count, the rate and the time so far.
   EXPECT_EQ(Progress::Render(4500, 0, "events", 3600.0, 80), "4500 events  1.2 events/s  1:00:00");
   // A narrow terminal loses the bar, then the end of the text, never the line.
   EXPECT_EQ(Progress::Render(1, 4, "events", 1.0, 38), "25%  1/4 events  1.0 events/s  0:03 le");
   EXPECT_EQ(Progress::Render(0, 4, "events", 0.0, 120).find("--:-- left") != std::string::npos, true);
}

/// What a bar on one end of a fresh pseudo-terminal writes to its other end.
class TerminalEnds : public ::testing::Test {
protected:
   void SetUp() override
   {
      ASSERT_EQ(::openpty(&fMaster, &fSlave, nullptr, nullptr, nullptr), 0);
      ::fcntl(fMaster, F_SETFL, O_NONBLOCK);
   }
   void TearDown() override
   {
      ::close(fMaster);
      ::close(fSlave);
   }
   std::string Shown()
   {
      std::string text;
      char buffer[1024];
      for (ssize_t n; (n = ::read(fMaster, buffer, sizeof buffer)) > 0;)
         text.append(buffer, static_cast<std::size_t>(n));
      return text;
   }

   int fMaster = -1;
   int fSlave = -1;
};

TEST_F(TerminalEnds, DrawsAfterTheDelayAndErasesItself)
{
   {
      Progress progress(10, "events", true, fSlave, 0.0);
      EXPECT_TRUE(progress.IsActive());
      progress.Advance();
      const std::string drawn = Shown();
      EXPECT_EQ(drawn.rfind(kErase + "[", 0), 0u) << drawn;
      EXPECT_NE(drawn.find("1/10 events"), std::string::npos) << drawn;
      EXPECT_TRUE(progress.IsShown());
      progress.Hide();
      EXPECT_EQ(Shown(), kErase);
      progress.Advance(); // within the redraw interval: nothing
      EXPECT_EQ(Shown(), "");
   }
   EXPECT_EQ(Shown(), ""); // hidden already: nothing left to erase

   {
      Progress progress(10, "events", true, fSlave, 60.0);
      progress.Advance(5);
      EXPECT_FALSE(progress.IsShown()); // short work: the bar waits for its delay
   }
   {
      Progress progress(10, "events", false, fSlave, 0.0);
      progress.Advance(5);
      EXPECT_FALSE(progress.IsActive());
   }
   EXPECT_EQ(Shown(), "");

   int pipeEnds[2];
   ASSERT_EQ(::pipe(pipeEnds), 0);
   Progress notATerminal(10, "events", true, pipeEnds[1], 0.0);
   notATerminal.Advance();
   EXPECT_FALSE(notATerminal.IsActive());
   ::close(pipeEnds[0]);
   ::close(pipeEnds[1]);
}

/// Long work for the programs: a file of events that takes them more than the bar's second to read.
/// CTest writes it once for all the cases (the fixture tools.long_events); a run of the test program on
/// its own writes it when it is missing.
class LongWork : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      if (::access(kFile, R_OK) != 0) {
         ASSERT_EQ(
            Execute(Program("md-acquire") + " -q --events " + std::to_string(kEvents) + " --seed 5 " + Quoted(kFile))
               .fStatus,
            0);
      }
   }

   static constexpr const char* kFile = MDEVENT_LONG_EVENTS_FILE;
   // Enough that reading or writing them lasts well over the bar's second on a fast machine (600 did
   // not: md-acquire wrote them in 0.95 s).
   static constexpr std::size_t kEvents = MDEVENT_LONG_EVENTS;
};

bool ShowsABar(const Outcome& outcome)
{
   return outcome.fErr.find(kErase + "[") != std::string::npos &&
          outcome.fErr.find(" events/s ") != std::string::npos && outcome.fErr.find(" left") != std::string::npos;
}

TEST_F(LongWork, TheProgramsShowABarOnATerminalOnly)
{
   TempFile written("written");
   TempFile merged("merged");
   const std::string file = Quoted(kFile);
   for (const std::string& command :
        {Program("md-acquire") + " --events " + std::to_string(kEvents) + " " + Quoted(written.Path()),
         Program("mdevent") + " ls --date " + file, Program("md-analyse") + " " + file,
         Program("mdevent") + " merge " + file + " -o " + Quoted(merged.Path())}) {
      const Outcome outcome = ExecuteOnTerminal(command);
      EXPECT_EQ(outcome.fStatus, 0) << command << "\n" << outcome.fErr;
      EXPECT_TRUE(ShowsABar(outcome)) << command << "\n" << outcome.fErr;
      // The bar is gone when the program ends, and the data went to standard output alone.
      EXPECT_EQ(outcome.fErr.substr(outcome.fErr.size() - std::min(outcome.fErr.size(), kErase.size())), kErase);
      EXPECT_EQ(outcome.fOut.find('\033'), std::string::npos) << command;
      EXPECT_FALSE(outcome.fOut.empty()) << command;
   }

   const Outcome quiet = ExecuteOnTerminal(Program("mdevent") + " ls -q --date " + file);
   EXPECT_EQ(quiet.fStatus, 0);
   EXPECT_EQ(quiet.fErr, "");
   const Outcome notATerminal = Execute(Program("md-analyse") + " " + file);
   EXPECT_EQ(notATerminal.fStatus, 0);
   EXPECT_EQ(notATerminal.fErr, "");
}

/// The lines that a terminal shows at the end of a run that wrote `text` to it: what an erasure of the
/// line erased is gone, and so are the lines left empty.
std::vector<std::string> LinesAsShown(const std::string& text)
{
   std::vector<std::string> lines;
   for (std::string line : md::test::Lines(text)) {
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      const std::size_t erased = line.rfind(kErase);
      if (erased != std::string::npos)
         line.erase(0, erased + kErase.size());
      if (!line.empty())
         lines.push_back(line);
   }
   return lines;
}

// Before, `mdevent ls` printed nothing until it had read every event; and data sharing the terminal
// with the bar must stand whole on its own lines, the bar erased first.
TEST_F(LongWork, DataLeavesLineByLineAndNeverMixesWithTheBar)
{
   bool stillRunning = false;
   const std::string first =
      md::test::FirstLineWhileRunning(Program("mdevent") + " ls --date " + Quoted(kFile), stillRunning);
   EXPECT_NE(first.find("#Id:1#"), std::string::npos) << first;
   EXPECT_TRUE(stillRunning);

   const Outcome shared = ExecuteOnTerminal(Program("md-analyse") + " " + Quoted(kFile), true);
   ASSERT_EQ(shared.fStatus, 0);
   ASSERT_TRUE(ShowsABar(shared)) << shared.fErr;
   const std::vector<std::string> lines = LinesAsShown(shared.fErr);
   ASSERT_EQ(lines.size(), kEvents + 1); // every event, then the total
   for (std::size_t i = 0; i < kEvents; ++i)
      EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + "  #", 0), 0u) << lines[i];
   EXPECT_EQ(lines.back().rfind("total: " + std::to_string(kEvents) + " events, ", 0), 0u) << lines.back();
}

// Before, the bar stood on the terminal until the program ended, and the summary that md-acquire and
// mdevent merge print after their work began on the bar's line, glued to it.
TEST_F(LongWork, TheSummaryHasALineOfItsOwnOnceTheBarIsGone)
{
   TempFile written("written");
   TempFile merged("merged");
   const struct {
      std::string fCommand;
      std::string fSummary;
   } cases[] = {
      {Program("md-acquire") + " --events " + std::to_string(kEvents) + " " + Quoted(written.Path()),
       "md-acquire: wrote " + std::to_string(kEvents) + " events to "},
      {Program("mdevent") + " merge -f " + Quoted(kFile) + " -o " + Quoted(merged.Path()),
       "merged " + std::to_string(kEvents) + " events from 1 file"},
   };
   for (const auto& c : cases) {
      const Outcome shared = ExecuteOnTerminal(c.fCommand, true);
      ASSERT_EQ(shared.fStatus, 0) << c.fCommand << "\n" << shared.fErr;
      ASSERT_TRUE(ShowsABar(shared)) << c.fCommand << "\n" << shared.fErr;
      const std::vector<std::string> lines = LinesAsShown(shared.fErr);
      ASSERT_EQ(lines.size(), 1u) << c.fCommand << "\n" << shared.fErr;
      EXPECT_EQ(lines[0].rfind(c.fSummary, 0), 0u) << lines[0];
   }
}

} // namespace
