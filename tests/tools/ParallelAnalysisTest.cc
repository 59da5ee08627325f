// md-analyse -j N, run as a user would: the same output, errors and status as the one-thread walk.

#include "ProgramRun.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using md::test::Execute;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;
using md::test::Threaded;

/// Files that md-acquire writes, by name: three of events, one without any, and damaged ones, one of
/// them cut short where ROOT recovers what it holds.
class ParallelAnalysis : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
   static void SetUpTestSuite()
   {
      const std::pair<const char*, int> written[] = {{"a", 5}, {"b", 3}, {"c", 7}, {"empty", 0}};
      for (const auto& file : written) {
         fgFiles[file.first].reset(new TempFile(file.first));
         const Outcome acquired = Execute(Program("md-acquire") + " -q --events " + std::to_string(file.second) +
                                          " --seed " + std::to_string(file.second) + " " + Path(file.first));
         ASSERT_EQ(acquired.fStatus, 0) << acquired.fErr;
      }
      // Starts as a ROOT file does, so that only ROOT can tell it is none.
      fgFiles["fake"].reset(new TempFile("fake"));
      md::test::WriteBytes(fgFiles["fake"]->Path(), "root" + std::string(2000, '\x5a'));
      fgFiles["missing"].reset(new TempFile("missing"));
      const std::string whole = md::test::ReadText(fgFiles["c"]->Path());
      fgFiles["cut"].reset(new TempFile("cut"));
      md::test::WriteBytes(fgFiles["cut"]->Path(), whole.substr(0, whole.size() * 3 / 4));
   }
   static void TearDownTestSuite() { fgFiles.clear(); }

   static std::string Path(const std::string& name) { return Quoted(fgFiles.at(name)->Path()); }

   static std::string Analyse(const std::string& options, const std::vector<std::string>& names)
   {
      std::string command = Program("md-analyse") + " -q " + options;
      for (const std::string& name : names)
         command += " " + Path(name);
      return command;
   }

   static std::map<std::string, std::unique_ptr<TempFile>> fgFiles;
};

std::map<std::string, std::unique_ptr<TempFile>> ParallelAnalysis::fgFiles;

TEST_P(ParallelAnalysis, PrintsWhatTheOneThreadWalkPrints)
{
   const Outcome alone = Execute(Analyse("", GetParam()));
   for (const char* jobs : {"2", "8"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const Outcome parallel = Execute(Threaded(Analyse(std::string("-j ") + jobs, GetParam())));
      EXPECT_FALSE(parallel.fSignalled);
      EXPECT_EQ(parallel.fStatus, alone.fStatus);
      EXPECT_EQ(parallel.fOut, alone.fOut);
      EXPECT_EQ(parallel.fErr, alone.fErr);
   }
}

// Files without keys inside the list occupy a position of the one-File walk (and fail it); the same file
// listed twice is read twice; a recovered file says so in one line, ROOT's own account held back; a
// damaged or missing file stops the analysis before anything is printed.
INSTANTIATE_TEST_SUITE_P(Lists, ParallelAnalysis,
                         ::testing::Values(std::vector<std::string>{"a", "b", "c"},
                                           std::vector<std::string>{"empty", "a", "empty", "b", "empty", "c"},
                                           std::vector<std::string>{"c", "a", "c", "b", "a", "c", "b"},
                                           std::vector<std::string>{"a", "cut", "b", "cut"},
                                           std::vector<std::string>{"a", "b", "fake", "c"},
                                           std::vector<std::string>{"a", "missing", "b"}));

TEST_F(ParallelAnalysis, TakesAtLeastOneThread)
{
   EXPECT_EQ(Execute(Analyse("-j 0", {"a"})).fStatus, 2);
}

} // namespace
