// mdevent merge and convert write their output under its name only once it is whole: a run that is
// killed or that fails leaves nothing under that name, and a run that fails leaves nothing at all.

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using md::test::Execute;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;
using md::test::TempFolder;

bool Exists(const std::string& path)
{
   struct stat status;
   return ::lstat(path.c_str(), &status) == 0;
}

/// Starts a shell command line (exec'd, so that the process is the program's) with its output thrown
/// away, and kills it by SIGKILL as soon as a file appears in `folder`: the program has begun to write.
/// False when the program ended before that.
bool KillWhileWriting(const std::string& commandLine, const TempFolder& folder)
{
   const pid_t child = ::fork();
   if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + commandLine + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
   }
   int status = 0;
   while (folder.Names().empty()) {
      if (::waitpid(child, &status, WNOHANG) == child)
         return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   ::kill(child, SIGKILL);
   ::waitpid(child, &status, 0);
   return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Writer {
   const char* fName;
   const char* fCommand; ///< the subcommand and its options, before the input and -o OUT
};

void PrintTo(const Writer& w, std::ostream* os)
{
   *os << w.fName;
}

class UnfinishedOutput : public testing::TestWithParam<Writer> {
protected:
   static void SetUpTestSuite()
   {
      fInput.reset(new TempFile("unfinished-input"));
      ASSERT_EQ(Execute(Program("md-acquire") + " -q --events 300 --seed 9 " + Quoted(fInput->Path())).fStatus, 0);
   }
   static void TearDownTestSuite() { fInput.reset(); }

   static std::string Run(const std::string& output)
   {
      return Program("mdevent") + " " + GetParam().fCommand + " " + Quoted(fInput->Path()) + " -o " + Quoted(output);
   }

   static std::unique_ptr<TempFile> fInput;
};

std::unique_ptr<TempFile> UnfinishedOutput::fInput;

// Before, the output was written under its own name from the start: a killed run left a partial file
// there, which the next run refused to replace without --force.
TEST_P(UnfinishedOutput, AKilledRunLeavesNoOutputAndTheNextRunNeedsNoForce)
{
   const TempFolder folder("output");
   const std::string output = folder.Path() + "/out.root";
   ASSERT_TRUE(KillWhileWriting(Run(output), folder)) << "the run ended before it could be killed";
   EXPECT_FALSE(Exists(output));

   const Outcome again = Execute(Run(output));
   EXPECT_EQ(again.fStatus, 0) << again.fErr;
   EXPECT_TRUE(Exists(output));
}

// Before, a run that could not write all of its output (here a file size limit, as a full disk) left
// what it had written, or an empty file, under the output's name.
TEST_P(UnfinishedOutput, AFailedRunLeavesNothing)
{
   const TempFolder folder("output");
   const std::string output = folder.Path() + "/out.root";
   const Outcome outcome = Execute("trap '' XFSZ; ulimit -f 64 && exec " + Run(output));
   EXPECT_FALSE(outcome.fSignalled);
   EXPECT_EQ(outcome.fStatus, 1) << outcome.fErr;
   EXPECT_NE(outcome.fErr.find("mdevent: " + output), std::string::npos) << outcome.fErr;
   EXPECT_EQ(folder.Names(), std::set<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Commands, UnfinishedOutput,
                         testing::Values(Writer{"Merge", "merge -q"}, Writer{"Convert", "convert -q"}),
                         [](const testing::TestParamInfo<Writer>& param) { return std::string(param.param.fName); });

} // namespace
