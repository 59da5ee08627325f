// Runs md-acquire, md-analyse and mdevent as a user would and checks what they print and return.

#include "TempFile.h"

#include "MdFile.h"

#include <TBufferJSON.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using md::test::TempFile;

const std::string kBin = MDEVENT_BIN_DIR;
const int kEvents = 6;

std::string Program(const std::string& name)
{
   return "'" + kBin + "/" + name + "'";
}

std::string ReadText(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);)
      lines.push_back(line);
   return lines;
}

struct Outcome {
   int fStatus = -1;
   bool fSignalled = false; ///< killed by a signal: a crash, whatever the status
   std::string fOut;
   std::string fErr;
};

/// Runs a shell command line with its standard streams captured.
Outcome Execute(const std::string& commandLine)
{
   TempFile out("stdout");
   TempFile err("stderr");
   const int status = std::system((commandLine + " >'" + out.Path() + "' 2>'" + err.Path() + "'").c_str());
   Outcome outcome;
   // A shell that does not exec the program reports its death by signal as status 128 + signal.
   outcome.fSignalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
   outcome.fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   outcome.fOut = ReadText(out.Path());
   outcome.fErr = ReadText(err.Path());
   return outcome;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
   std::ofstream(path, std::ios::binary) << bytes;
}

/// One events file written by md-acquire, shared by the tests of a suite, with damaged variants of it.
class Programs : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      fEvents.reset(new TempFile("events"));
      const Outcome acquired = Execute(Program("md-acquire") + " --events " + std::to_string(kEvents) + " --seed 7 '" +
                                       fEvents->Path() + "'");
      ASSERT_EQ(acquired.fStatus, 0) << acquired.fErr;
      const std::string good = ReadText(fEvents->Path());

      fTruncated.reset(new TempFile("truncated"));
      WriteBytes(fTruncated->Path(), good.substr(0, good.size() / 2));

      fRandom.reset(new TempFile("random"));
      std::mt19937 random(11);
      std::string noise(4096, '\0');
      for (char& byte : noise)
         byte = static_cast<char>(random());
      WriteBytes(fRandom->Path(), noise);

      // A valid header and key list over event data that no longer decompresses.
      fGarbled.reset(new TempFile("garbled"));
      std::string garbled = good;
      for (std::size_t i = garbled.size() / 3; i < garbled.size() / 3 + 4096; ++i)
         garbled[i] = static_cast<char>(random());
      WriteBytes(fGarbled->Path(), garbled);
   }
   static void TearDownTestSuite()
   {
      fEvents.reset();
      fTruncated.reset();
      fRandom.reset();
      fGarbled.reset();
   }

   static std::string Quoted(const std::unique_ptr<TempFile>& file) { return "'" + file->Path() + "'"; }

   static std::unique_ptr<TempFile> fEvents;
   static std::unique_ptr<TempFile> fTruncated;
   static std::unique_ptr<TempFile> fRandom;
   static std::unique_ptr<TempFile> fGarbled;
};

std::unique_ptr<TempFile> Programs::fEvents;
std::unique_ptr<TempFile> Programs::fTruncated;
std::unique_ptr<TempFile> Programs::fRandom;
std::unique_ptr<TempFile> Programs::fGarbled;

const std::regex kKeyName("#(OCC[0-9]+|T3)#Id:[0-9]+#Counters:[0-9]+#");

TEST_F(Programs, AnalyseWalksWhatAcquireWrote)
{
   const Outcome analysed = Execute(Program("md-analyse") + " " + Quoted(fEvents));
   ASSERT_EQ(analysed.fStatus, 0) << analysed.fErr;
   EXPECT_EQ(analysed.fErr, "");
   const std::vector<std::string> lines = Lines(analysed.fOut);
   ASSERT_EQ(lines.size(), kEvents + 1u);
   for (int i = 0; i < kEvents; ++i) {
      const std::string position = std::to_string(i + 1);
      EXPECT_EQ(lines[i].rfind(position + "  #", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find("#Id:" + position + "#"), std::string::npos) << lines[i];
   }
   EXPECT_EQ(lines.back().rfind("total: " + std::to_string(kEvents) + " events, ", 0), 0u) << lines.back();

   const Outcome one = Execute(Program("md-analyse") + " --event 3 " + Quoted(fEvents));
   ASSERT_EQ(one.fStatus, 0) << one.fErr;
   ASSERT_EQ(Lines(one.fOut).size(), 1u);
   EXPECT_EQ(Lines(one.fOut)[0], lines[2]);
}

TEST_F(Programs, AcquireIsDeterministicAndUpdateAppends)
{
   TempFile copy("copy");
   ASSERT_EQ(Execute(Program("md-acquire") + " --events 6 --seed 7 '" + copy.Path() + "'").fStatus, 0);
   const Outcome original = Execute(Program("md-analyse") + " " + Quoted(fEvents));
   EXPECT_EQ(Execute(Program("md-analyse") + " '" + copy.Path() + "'").fOut, original.fOut);

   ASSERT_EQ(Execute(Program("md-acquire") + " --update --events 2 '" + copy.Path() + "'").fStatus, 0);
   const std::vector<std::string> lines = Lines(Execute(Program("md-analyse") + " '" + copy.Path() + "'").fOut);
   ASSERT_EQ(lines.size(), kEvents + 2u + 1u);
   EXPECT_EQ(lines.back().rfind("total: 8 events, ", 0), 0u) << lines.back();
}

TEST_F(Programs, LsContinuesPositionsAcrossFiles)
{
   const Outcome listed = Execute(Program("mdevent") + " ls " + Quoted(fEvents) + " " + Quoted(fEvents));
   ASSERT_EQ(listed.fStatus, 0) << listed.fErr;
   const std::vector<std::string> lines = Lines(listed.fOut);
   ASSERT_EQ(lines.size(), 2u * kEvents + 1u);
   for (int i = 0; i < 2 * kEvents; ++i) {
      std::istringstream fields(lines[i]);
      unsigned int position = 0;
      std::string key;
      fields >> position >> key;
      EXPECT_EQ(position, i + 1u);
      EXPECT_TRUE(std::regex_match(key, kKeyName)) << key;
   }
   EXPECT_EQ(lines.back(), "total: 12 events in 2 files");
}

TEST_F(Programs, LsJsonParsesWithPythonsJsonModule)
{
   const std::string python = MDEVENT_PYTHON3;
   if (python.empty())
      GTEST_SKIP() << "no python3";
   const std::string check = "import json, sys\n"
                             "t = json.load(sys.stdin)\n"
                             "e = t['fEvents']\n"
                             "assert t['fTotal'] == len(e) == 6, t['fTotal']\n"
                             "assert [r['fPosition'] for r in e] == list(range(1, 7))\n"
                             "assert all(r['fKeyName'].endswith('#Id:%d#Counters:%d#' % (r['fTriggerId'], "
                             "r['fCounters'])) for r in e)\n"
                             "assert all(r['fTriggerType'] in ('Occupancy', 'T3') for r in e)\n"
                             "print('ok')\n";
   TempFile script("check");
   WriteBytes(script.Path(), check);
   const Outcome parsed =
      Execute(Program("mdevent") + " ls --json " + Quoted(fEvents) + " | '" + python + "' '" + script.Path() + "'");
   EXPECT_EQ(parsed.fStatus, 0) << parsed.fErr;
   EXPECT_EQ(parsed.fOut, "ok\n");
}

/// Occurrences of a line that starts, after its indentation, with `start`.
std::size_t CountLines(const std::string& text, const std::string& start)
{
   std::size_t count = 0;
   for (const std::string& line : Lines(text))
      if (line.compare(line.find_first_not_of(' '), start.size(), start) == 0)
         ++count;
   return count;
}

TEST_F(Programs, DumpShowsEveryLevelOfTheEvent)
{
   md::Event stored;
   md::File file(fEvents->c_str(), md::File::eRead);
   ASSERT_EQ(file.Read(stored, 2), 0);
   std::size_t modules = 0, channels = 0, traces = 0;
   for (md::Event::Iterator c = stored.CountersBegin(); c != stored.CountersEnd(); ++c)
      for (md::Counter::Iterator m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd(); ++m, ++modules)
         for (md::Module::Iterator ch = (*m)->ChannelsBegin(); ch != (*m)->ChannelsEnd(); ++ch, ++channels)
            traces += (*ch)->GetTimes().size();

   const Outcome dumped = Execute(Program("mdevent") + " dump " + Quoted(fEvents) + " 2");
   ASSERT_EQ(dumped.fStatus, 0) << dumped.fErr;
   const std::string& text = dumped.fOut;
   EXPECT_EQ(text.rfind("event 2\n", 0), 0u);
   EXPECT_NE(text.find("T3 algorithm: " + stored.GetTrigger().GetT3Algorithm() + "\n"), std::string::npos);
   EXPECT_EQ(CountLines(text, "counter "), stored.CountersSize());
   EXPECT_EQ(CountLines(text, "module "), modules);
   EXPECT_EQ(CountLines(text, "channel "), channels);
   EXPECT_EQ(CountLines(text, "signal"), channels);
   EXPECT_EQ(CountLines(text, "trace at time "), traces);
   EXPECT_EQ(CountLines(text, "raw samples ("), modules);
   for (const char* member : {"UTC time: ", "T3 microsecond: ", "corrected muons: ", "LTS: ", "mask: ", "integrator (",
                              "position: ", "windows on: ", "GPS: "})
      EXPECT_GT(CountLines(text, member), 0u) << member;
}

TEST_F(Programs, DumpJsonReadsBackIntoTheStoredEvent)
{
   const Outcome dumped = Execute(Program("mdevent") + " dump --json " + Quoted(fEvents) + " 4");
   ASSERT_EQ(dumped.fStatus, 0) << dumped.fErr;
   std::unique_ptr<md::Event> parsed = TBufferJSON::FromJSON<md::Event>(dumped.fOut);
   ASSERT_TRUE(parsed);

   md::Event stored;
   md::File file(fEvents->c_str(), md::File::eRead);
   ASSERT_EQ(file.Read(stored, 4), 0);
   EXPECT_EQ(parsed->GetId(), 4u);
   EXPECT_EQ(parsed->GetUTCtime(), stored.GetUTCtime());
   EXPECT_EQ(parsed->GetTrigger().GetT3Algorithm(), stored.GetTrigger().GetT3Algorithm());
   EXPECT_EQ(parsed->GetTrigger().GetT3Mic(), stored.GetTrigger().GetT3Mic());
   ASSERT_EQ(parsed->CountersSize(), stored.CountersSize());
   // Everything below the event: ROOT writes the parsed copy exactly as it wrote the stored event.
   EXPECT_EQ(TBufferJSON::ToJSON(parsed.get()), TBufferJSON::ToJSON(&stored));
}

TEST_F(Programs, HelpGoesToStandardOutput)
{
   for (const std::string& call :
        {Program("mdevent") + " --help", Program("mdevent") + " help", Program("mdevent") + " dump --help",
         Program("md-acquire") + " --help", Program("md-analyse") + " --help"}) {
      const Outcome helped = Execute(call);
      EXPECT_EQ(helped.fStatus, 0) << call;
      EXPECT_EQ(helped.fOut.rfind("usage: ", 0), 0u) << call;
      EXPECT_EQ(helped.fErr, "") << call;
   }
}

/// The files a failure case can name, quoted for the shell.
struct Inputs {
   std::string fEvents;
   std::string fTruncated;
   std::string fRandom;
   std::string fGarbled;
   std::string fMissing;
};

struct FailureCase {
   const char* fName;
   std::string (*fCommand)(const Inputs& in);
   int fStatus;
   bool fOneErrorLine; ///< false where ROOT or md::File add lines of their own
};

// Names the case in GoogleTest's messages instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
   *out << failure.fName;
}

class ProgramFailures : public Programs, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailures, ExitWithStatusAndMessageWithoutCrashing)
{
   const FailureCase& failure = GetParam();
   const Inputs in{Quoted(fEvents), Quoted(fTruncated), Quoted(fRandom), Quoted(fGarbled),
                   "'/nonexistent/events.root'"};
   const std::string command = failure.fCommand(in);
   const Outcome outcome = Execute(command);
   EXPECT_FALSE(outcome.fSignalled) << command;
   EXPECT_EQ(outcome.fStatus, failure.fStatus) << command << "\n" << outcome.fErr;
   if (failure.fOneErrorLine) {
      EXPECT_EQ(Lines(outcome.fErr).size(), 1u) << outcome.fErr;
      EXPECT_EQ(outcome.fOut, "");
   } else {
      EXPECT_FALSE(outcome.fErr.empty());
   }
}

std::string Mdevent(const std::string& arguments)
{
   return Program("mdevent") + " " + arguments;
}

const FailureCase kFailures[] = {
   {"ls_missing", [](const Inputs& in) { return Mdevent("ls " + in.fMissing); }, 1, true},
   {"ls_random_bytes", [](const Inputs& in) { return Mdevent("ls " + in.fRandom); }, 1, true},
   {"ls_truncated", [](const Inputs& in) { return Mdevent("ls " + in.fTruncated); }, 1, true},
   {"ls_good_then_truncated", [](const Inputs& in) { return Mdevent("ls " + in.fEvents + " " + in.fTruncated); }, 1,
    true},
   // ROOT's decompressor reports the damage on its own line besides ours.
   {"ls_garbled_event_data", [](const Inputs& in) { return Mdevent("ls " + in.fGarbled); }, 1, false},
   {"dump_random_bytes", [](const Inputs& in) { return Mdevent("dump " + in.fRandom + " 1"); }, 1, true},
   {"dump_truncated", [](const Inputs& in) { return Mdevent("dump " + in.fTruncated + " 1"); }, 1, true},
   {"dump_past_last", [](const Inputs& in) { return Mdevent("dump " + in.fEvents + " 7"); }, 1, true},
   {"dump_position_zero", [](const Inputs& in) { return Mdevent("dump " + in.fEvents + " 0"); }, 1, true},
   {"dump_non_numeric_position", [](const Inputs& in) { return Mdevent("dump " + in.fEvents + " 2x"); }, 2, true},
   {"dump_without_position", [](const Inputs& in) { return Mdevent("dump " + in.fEvents); }, 2, true},
   {"unknown_subcommand", [](const Inputs& in) { return Mdevent("cat " + in.fEvents); }, 2, true},
   {"no_subcommand", [](const Inputs&) { return Program("mdevent"); }, 2, true},
   {"ls_unknown_option", [](const Inputs& in) { return Mdevent("ls --all " + in.fEvents); }, 2, true},
   {"ls_without_files", [](const Inputs&) { return Mdevent("ls"); }, 2, true},
   {"acquire_without_file", [](const Inputs&) { return Program("md-acquire"); }, 2, true},
   {"acquire_bad_count", [](const Inputs&) { return Program("md-acquire") + " --events many x.root"; }, 2, true},
   // md::File and ROOT report the failed opening first.
   {"acquire_unwritable", [](const Inputs& in) { return Program("md-acquire") + " " + in.fMissing; }, 1, false},
   {"analyse_missing", [](const Inputs& in) { return Program("md-analyse") + " " + in.fEvents + " " + in.fMissing; }, 1,
    false},
   {"analyse_random_bytes", [](const Inputs& in) { return Program("md-analyse") + " " + in.fRandom; }, 1, false},
   {"analyse_past_last", [](const Inputs& in) { return Program("md-analyse") + " --event 7 " + in.fEvents; }, 1, true},
   {"analyse_unknown_option", [](const Inputs& in) { return Program("md-analyse") + " --fast " + in.fEvents; }, 2,
    true},
};

std::string CaseName(const ::testing::TestParamInfo<FailureCase>& failure)
{
   return failure.param.fName;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFailures, ::testing::ValuesIn(kFailures), CaseName);

} // namespace
