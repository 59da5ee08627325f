// Runs md-acquire, md-analyse and mdevent as a user would and checks what they print and return.

#include "ProgramRun.h"

#include "MdFile.h"

#include <TBufferJSON.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using md::test::Execute;
using md::test::Lines;
using md::test::Outcome;
using md::test::Program;
using md::test::ReadText;
using md::test::TempFile;
using md::test::WriteBytes;

// Number of events in the shared file. Several expectations repeat it or what follows from it as
// plain numbers: the totals of 8 and 12 events, the Python check's 6 and range(1, 7), and position
// 7 as the first one past the end. Change them together.
const int kEvents = 6;

/// One events file written by md-acquire, shared by the tests of a suite, with damaged variants of it.
class Programs : public ::testing::Test {
protected:
   // Runs once before the first test of a suite, and once more for ProgramFailures, which inherits
   // it. The events file comes first because the truncated and garbled variants are cut from its
   // bytes.
   static void SetUpTestSuite()
   {
      fEvents.reset(new TempFile("events"));
      // The seed is fixed, so every run gets the same events. The tests lean on that: they expect
      // a T3 event at position 5 and two T3 events in all, and
      // AcquireIsDeterministicAndUpdateAppends repeats these options to compare results.
      const Outcome acquired = Execute(Program("md-acquire") + " --events " + std::to_string(kEvents) + " --seed 7 '" +
                                       fEvents->Path() + "'");
      ASSERT_EQ(acquired.fStatus, 0) << acquired.fErr;
      const std::string good = ReadText(fEvents->Path());

      fTruncated.reset(new TempFile("truncated"));
      // Half by integer division, so 1001 bytes would leave 500. The cut has to leave some events
      // recoverable but not all six; TruncatedFileIsReadAsFarAsTheLibraryRecoversIt asserts both.
      WriteBytes(fTruncated->Path(), good.substr(0, good.size() / 2));

      fRandom.reset(new TempFile("random"));
      // A fixed seed gives the same bytes on each run. The one engine also fills the damaged
      // stretch of the garbled file below, so drawing more or fewer numbers for the noise would
      // change that damage as well.
      std::mt19937 random(11);
      std::string noise(4096, '\0');
      for (char& byte : noise)
         byte = static_cast<char>(random());
      WriteBytes(fRandom->Path(), noise);

      // A valid header and key list over event data that no longer decompresses.
      fGarbled.reset(new TempFile("garbled"));
      std::string garbled = good;
      // Overwrites 4096 bytes from one third of the way in: in a file of 30000 bytes, those from
      // 10000 to 14095. The stretch must end inside the file, as the index is not checked, and
      // must stay clear of the header at the front and the key list near the end.
      for (std::size_t i = garbled.size() / 3; i < garbled.size() / 3 + 4096; ++i)
         garbled[i] = static_cast<char>(random());
      WriteBytes(fGarbled->Path(), garbled);

      fFifo.reset(new TempFile("fifo"));
      // mkfifo fails if something already exists at the path, so nothing may be created there
      // beforehand. Nobody ever writes to this FIFO; a program that simply opened it for reading
      // would block, which the ls_fifo and analyse_fifo cases would show as a hang.
      ASSERT_EQ(::mkfifo(fFifo->c_str(), 0600), 0);
   }
   // The pointers are static and outlive the suite, so the files are released here by hand. The
   // next suite that uses this fixture starts with a fresh set.
   static void TearDownTestSuite()
   {
      fEvents.reset();
      fTruncated.reset();
      fRandom.reset();
      fGarbled.reset();
      fFifo.reset();
   }

   // Usable only once SetUpTestSuite has filled the pointer. Single quotes keep spaces and most
   // special characters from the shell, but a path that itself holds a single quote would end the
   // word early.
   static std::string Quoted(const std::unique_ptr<TempFile>& file) { return "'" + file->Path() + "'"; }

   // Static because GoogleTest builds a new fixture object for each test, while the files are made
   // once for the suite by a static function.
   static std::unique_ptr<TempFile> fEvents;
   static std::unique_ptr<TempFile> fTruncated;
   static std::unique_ptr<TempFile> fRandom;
   static std::unique_ptr<TempFile> fGarbled;
   static std::unique_ptr<TempFile> fFifo;
};

std::unique_ptr<TempFile> Programs::fEvents;
std::unique_ptr<TempFile> Programs::fTruncated;
std::unique_ptr<TempFile> Programs::fRandom;
std::unique_ptr<TempFile> Programs::fGarbled;
std::unique_ptr<TempFile> Programs::fFifo;

// Shape of a whole key name, such as #OCC8#Id:3#Counters:12# or #T3#Id:5#Counters:4#. It is used
// with regex_match, so text before or after the name makes it fail.
const std::regex kKeyName("#(OCC[0-9]+|T3)#Id:[0-9]+#Counters:[0-9]+#");

TEST_F(Programs, AnalyseWalksWhatAcquireWrote)
{
   const Outcome analysed = Execute(Program("md-analyse") + " " + Quoted(fEvents));
   ASSERT_EQ(analysed.fStatus, 0) << analysed.fErr;
   EXPECT_EQ(analysed.fErr, "");
   const std::vector<std::string> lines = Lines(analysed.fOut);
   // One line for each event and one for the total, 7 for 6 events. This is an ASSERT because the
   // loop and the comparison with lines[2] index the vector without checking.
   ASSERT_EQ(lines.size(), kEvents + 1u);
   for (int i = 0; i < kEvents; ++i) {
      const std::string position = std::to_string(i + 1);
      // rfind with start 0 can match only at index 0, so this tests for a prefix without searching
      // the rest of the line. In a newly written file the identifier equals the position, hence
      // the same number in both checks.
      EXPECT_EQ(lines[i].rfind(position + "  #", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find("#Id:" + position + "#"), std::string::npos) << lines[i];
   }
   EXPECT_EQ(lines.back().rfind("total: " + std::to_string(kEvents) + " events, ", 0), 0u) << lines.back();

   // A single chosen event is printed without the total line. Positions count from 1 and the
   // vector from 0, so event 3 has to equal lines[2] of the full walk.
   const Outcome one = Execute(Program("md-analyse") + " --event 3 " + Quoted(fEvents));
   ASSERT_EQ(one.fStatus, 0) << one.fErr;
   ASSERT_EQ(Lines(one.fOut).size(), 1u);
   EXPECT_EQ(Lines(one.fOut)[0], lines[2]);
}

TEST_F(Programs, AcquireIsDeterministicAndUpdateAppends)
{
   // The copies are compared by what md-analyse prints, not byte by byte: a ROOT file also stores
   // its creation time and a UUID, which differ between two runs. The comparison has to come
   // before the update, which changes the copy.
   TempFile copy("copy");
   ASSERT_EQ(Execute(Program("md-acquire") + " --events 6 --seed 7 '" + copy.Path() + "'").fStatus, 0);
   const Outcome original = Execute(Program("md-analyse") + " " + Quoted(fEvents));
   EXPECT_EQ(Execute(Program("md-analyse") + " '" + copy.Path() + "'").fOut, original.fOut);

   const Outcome appended = Execute(Program("md-acquire") + " --update --events 2 '" + copy.Path() + "'");
   ASSERT_EQ(appended.fStatus, 0);
   const std::vector<std::string> lines = Lines(Execute(Program("md-analyse") + " '" + copy.Path() + "'").fOut);
   // Six old events, two appended ones and the total make 9 lines. lines[kEvents] is therefore the
   // seventh, the first of the appended events.
   ASSERT_EQ(lines.size(), kEvents + 2u + 1u);
   EXPECT_EQ(lines.back().rfind("total: 8 events, ", 0), 0u) << lines.back();
   // The appended events take the identifiers 1 and 2 again, and md-acquire says so.
   EXPECT_NE(lines[kEvents].find("#Id:1#"), std::string::npos) << lines[kEvents];
   // Compares all of standard error, so any further line fails the test. The path appears in the
   // suggested command without quotes.
   EXPECT_EQ(appended.fErr, "md-acquire: the 2 appended events are numbered from 1 again, like the file's first 6; "
                            "`mdevent merge " +
                               copy.Path() + " -o OUT` numbers them all afresh\n");
}

// Before, md-analyse indexed the table of trigger-type names with the stored type, and crashed on this.
TEST(Analyse, AStoredTriggerTypeOutsideTheEnumerationIsShownAsUnknown)
{
   TempFile file("foreign-type");
   {
      // Written through the library because the test needs a stored type that lies outside the
      // enumeration. The inner block closes and destroys the file object before the programs open
      // the file.
      md::Event event;
      event.MakeCounter(1761);
      event.GetTrigger().SetType(static_cast<md::Trigger::TriggerType>(100000));
      md::File out(file.c_str(), md::File::eRecreate);
      ASSERT_EQ(out.Write(event), md::File::eOk);
      ASSERT_EQ(out.Close(), md::File::eOk);
   }
   const Outcome analysed = Execute(Program("md-analyse") + " '" + file.Path() + "'");
   EXPECT_FALSE(analysed.fSignalled);
   EXPECT_EQ(analysed.fStatus, 0) << analysed.fErr;
   // md-analyse shows only the word for such a type, while mdevent dump below must also keep the
   // stored number, so a reader can still see what the file holds.
   EXPECT_NE(analysed.fOut.find("  Unknown level "), std::string::npos) << analysed.fOut;
   const Outcome dumped = Execute(Program("mdevent") + " dump -l event '" + file.Path() + "'");
   EXPECT_EQ(dumped.fStatus, 0) << dumped.fErr;
   EXPECT_NE(dumped.fOut.find("type: 100000 (Unknown)\n"), std::string::npos) << dumped.fOut;
}

// Before, md-acquire exited 0 when Close could not write the key list or the class descriptions.
TEST(Acquire, AFullDiskFailsTheRunWithAMessage)
{
   TempFile file("limited");
   // The same command and path serve for the unlimited run, which gives the size to aim below, and
   // for each limited run. The limited runs overwrite the file, so a full one has to be written
   // again before the merge.
   const std::string acquire = Program("md-acquire") + " -q --events 12 '" + file.Path() + "'";
   ASSERT_EQ(Execute(acquire).fStatus, 0);
   // A file size limit stands in for the full disk: the last kilobytes hold what Close writes. The
   // shell's ulimit -f counts blocks of 512 bytes (POSIX; dash, and bash as sh).
   const long blocks = static_cast<long>(ReadText(file.Path()).size() / 512);
   // Counts the limits at which the message about an incomplete file appeared. The comparison
   // yields 0 or 1, which is added for each run.
   int closeFailures = 0;
   // For a file of 20480 bytes, blocks is 40 and the limits are 39, 37, 35 and 20: three that cut
   // off the end and one that cuts the middle. All lie below the full size, so each run has to
   // fail.
   for (long limit : {blocks - 1, blocks - 3, blocks - 5, blocks / 2}) {
      // Going over the limit raises SIGXFSZ, which by default kills the process. An ignored signal
      // stays ignored across exec, so the program sees a failed write instead and can report it.
      // Without the trap, fSignalled would be set. The && keeps the program from running unlimited
      // if ulimit fails.
      const Outcome outcome = Execute("trap '' XFSZ; ulimit -f " + std::to_string(limit) + " && exec " + acquire);
      EXPECT_FALSE(outcome.fSignalled) << limit;
      EXPECT_EQ(outcome.fStatus, 1) << limit << "\n" << outcome.fErr;
      EXPECT_NE(outcome.fErr.find("md-acquire: "), std::string::npos) << outcome.fErr;
      closeFailures += outcome.fErr.find("could not be written out completely") != std::string::npos;
   }
   // Which limit falls into the part that Close writes depends on the file's layout, so one hit
   // among the four is enough. Without any, the test would never have exercised a failing Close.
   EXPECT_GT(closeFailures, 0);

   ASSERT_EQ(Execute(acquire).fStatus, 0); // the whole file again, as merge's input
   TempFile merged("merged");
   // The limit applies to writing only, so the larger input can still be read. It is taken from
   // the size of the input, which relies on the merged file coming out about as large.
   const Outcome merging = Execute("trap '' XFSZ; ulimit -f " + std::to_string(blocks - 3) + " && exec " +
                                   Program("mdevent") + " merge '" + file.Path() + "' -o '" + merged.Path() + "'");
   EXPECT_FALSE(merging.fSignalled);
   EXPECT_EQ(merging.fStatus, 1) << merging.fErr;
   EXPECT_NE(merging.fErr.find("mdevent: " + merged.Path()), std::string::npos) << merging.fErr;
}

// With several files each line starts with its file (the test gives the same file twice).
TEST_F(Programs, LsContinuesPositionsAcrossFiles)
{
   const Outcome listed = Execute(Program("mdevent") + " ls " + Quoted(fEvents) + " " + Quoted(fEvents));
   ASSERT_EQ(listed.fStatus, 0) << listed.fErr;
   const std::vector<std::string> lines = Lines(listed.fOut);
   // Twice six events and one total line, 13 in all. The file's own events are numbered 1 to 6,
   // but in the second pass over it the listing must go on with 7 to 12.
   ASSERT_EQ(lines.size(), 2u * kEvents + 1u);
   for (int i = 0; i < 2 * kEvents; ++i) {
      // Splits at white space, so the columns come out right only while the path of the temporary
      // file holds no space.
      std::istringstream fields(lines[i]);
      std::string file;
      unsigned int position = 0;
      std::string key;
      fields >> file >> position >> key;
      EXPECT_EQ(file, fEvents->Path());
      EXPECT_EQ(position, i + 1u);
      EXPECT_TRUE(std::regex_match(key, kKeyName)) << key;
   }
   EXPECT_EQ(lines.back(), "total: 12 events in 2 files");
}

// Before, one event was totalled as "1 events".
TEST_F(Programs, LsTotalsInTheSingularForOne)
{
   const Outcome listed = Execute(Program("mdevent") + " ls -e 2 " + Quoted(fEvents));
   ASSERT_EQ(listed.fStatus, 0) << listed.fErr;
   EXPECT_EQ(Lines(listed.fOut).back(), "total: 1 event in 1 file");
}

TEST_F(Programs, LsJsonParsesWithPythonsJsonModule)
{
   // Path of the interpreter, set by the build. An empty one skips the test instead of failing it.
   const std::string python = MDEVENT_PYTHON3;
   if (python.empty())
      GTEST_SKIP() << "no python3";
   // An event with trigger identifier 3 and 12 counters, for example, must have a key name ending
   // in #Id:3#Counters:12#. The first assertion that fails ends the script with a non-zero status
   // and a traceback, so ok is printed only if all of them hold.
   const std::string check = "import json, sys\n"
                             "t = json.load(sys.stdin)\n"
                             "e = t['fEvents']\n"
                             "assert t['fTotal'] == len(e) == 6, t['fTotal']\n"
                             "assert [r['fPosition'] for r in e] == list(range(1, 7))\n"
                             "assert all(r['fKeyName'].endswith('#Id:%d#Counters:%d#' % (r['fTriggerId'], "
                             "r['fCounters'])) for r in e)\n"
                             "assert all(r['fTriggerType'] in ('Occupancy', 'T3') for r in e)\n"
                             "print('ok')\n";
   // Goes into a file because the script is full of single quotes, which would end a quoted
   // argument on the shell's command line.
   TempFile script("check");
   WriteBytes(script.Path(), check);
   // Execute appends its redirections to the end of the line, so the captured output and errors
   // are Python's, and the status of a pipeline is that of its last command. A failure of mdevent
   // shows up only through JSON that is incomplete or wrong.
   const Outcome parsed =
      Execute(Program("mdevent") + " ls --json " + Quoted(fEvents) + " | '" + python + "' '" + script.Path() + "'");
   EXPECT_EQ(parsed.fStatus, 0) << parsed.fErr;
   EXPECT_EQ(parsed.fOut, "ok\n");
}

// Before, one missing file stopped the whole listing with nothing printed for the good files.
TEST_F(Programs, LsReportsAnUnreadableFileAndListsTheOthers)
{
   const std::string missing = "/nonexistent/events.root";
   // The unreadable files stand between two good ones, so the last part of the listing proves that
   // the program went on after each error.
   const Outcome listed = Execute(Program("mdevent") + " ls " + Quoted(fEvents) + " '" + missing + "' " +
                                  Quoted(fRandom) + " " + Quoted(fEvents));
   EXPECT_FALSE(listed.fSignalled);
   EXPECT_EQ(listed.fStatus, 1);
   // Compares the complete list of messages, in the order of the command line. Neither of the two
   // files counts towards the total, which still says 2 files.
   EXPECT_EQ(Lines(listed.fErr), (std::vector<std::string>{"mdevent: " + missing + ": no such file",
                                                           "mdevent: " + fRandom->Path() + ": not a ROOT file"}));
   const std::vector<std::string> lines = Lines(listed.fOut);
   ASSERT_EQ(lines.size(), 2u * kEvents + 1u);
   EXPECT_EQ(lines.back(), "total: 12 events in 2 files");
}

// A file cut short (the second half of a closed file gone): before, the tools refused every recovered
// file. They read what the library recovers of it, with the library's one line that says so, and
// without ROOT's own account of the recovery.
TEST_F(Programs, TruncatedFileIsReadAsFarAsTheLibraryRecoversIt)
{
   // Asks the library, in this process, how many events it recovers. The programs are then held to
   // that number instead of one written into the test, which would depend on where the cut falls.
   md::File probe;
   ASSERT_EQ(probe.Open(fTruncated->c_str(), md::File::eRead), md::File::eOk);
   const unsigned int recovered = probe.NumberOfEvents();
   probe.Close();
   // With nothing recovered, or with everything, the comparisons below would prove little, so the
   // test stops here.
   ASSERT_GT(recovered, 0u);
   ASSERT_LT(recovered, static_cast<unsigned int>(kEvents));
   const std::vector<std::string> good = Lines(Execute(Program("mdevent") + " ls " + Quoted(fEvents)).fOut);

   // dump gets -e : because without a choice it shows only the first event and adds a note on
   // standard error, which would break the count of one line below.
   for (const std::string& program :
        {Program("mdevent") + " ls", Program("mdevent") + " dump -l event -e :", Program("md-analyse")}) {
      const Outcome outcome = Execute(program + " " + Quoted(fTruncated));
      EXPECT_FALSE(outcome.fSignalled) << program;
      EXPECT_EQ(outcome.fStatus, 0) << program << "\n" << outcome.fErr;
      ASSERT_EQ(Lines(outcome.fErr).size(), 1u) << program << "\n" << outcome.fErr;
      EXPECT_NE(outcome.fErr.find(fTruncated->Path()), std::string::npos) << outcome.fErr;
      EXPECT_NE(outcome.fErr.find(std::to_string(recovered)), std::string::npos) << outcome.fErr;
   }
   const std::vector<std::string> listed = Lines(Execute(Program("mdevent") + " ls " + Quoted(fTruncated)).fOut);
   // If 3 events were recovered there would be 4 lines, of which the first 3 must equal those of
   // the undamaged file. They can be equal although the paths differ, because a listing of a
   // single file does not print its name. The total lines differ and are not compared.
   ASSERT_EQ(listed.size(), recovered + 1u);
   for (unsigned int i = 0; i < recovered; ++i)
      EXPECT_EQ(listed[i], good[i]);
}

// The positions of a listing are those of one md::File over the files that open, whose rule gives a
// file without events after the first a position of its own.
TEST_F(Programs, LsPositionsAreThoseOfOneFileOverTheList)
{
   TempFile empty("empty");
   ASSERT_EQ(md::File(empty.c_str(), md::File::eRecreate).Close(), md::File::eOk);
   // An empty file stands at the front and another between two full ones, so both cases of the
   // numbering occur in one list.
   const std::vector<std::string> files{empty.Path(), fEvents->Path(), empty.Path(), fEvents->Path()};
   std::string names;
   for (const std::string& file : files)
      names += " '" + file + "'";
   const Outcome listed = Execute(Program("mdevent") + " ls" + names);
   EXPECT_EQ(listed.fStatus, 0) << listed.fErr;
   EXPECT_EQ(Lines(listed.fErr).size(), 2u) << listed.fErr; // one note for each empty file

   md::File all(files);
   std::vector<std::string> expected;
   std::string name;
   // The name is cleared after each step so that a position without a key cannot keep the one
   // before it. Such positions are left out of the expected list but still advance the counter.
   // Only eEnd ends the loop.
   for (unsigned int position = 1; all.GetKeyName(position, name) != md::File::eEnd; ++position, name.clear())
      if (!name.empty())
         expected.push_back(std::to_string(position) + " " + name);
   std::vector<std::string> got;
   for (const std::string& line : Lines(listed.fOut)) {
      std::istringstream fields(line);
      std::string file, position, key;
      // The total line also has three or more words and would be read as an event, so it is
      // recognised by its first word.
      if (fields >> file >> position >> key && file != "total:")
         got.push_back(position + " " + key);
   }
   EXPECT_EQ(got, expected);
   // Guards against two lists that agree only because both are empty or too short.
   EXPECT_EQ(got.size(), 2u * kEvents);
}

/// Occurrences of a line that starts, after its indentation, with `start`.
std::size_t CountLines(const std::string& text, const std::string& start)
{
   // For the start "channel ", a line "   channel 3" is compared from index 3 and counts, while
   // "channels: 4" does not, because of the space. Each line must hold something other than
   // spaces: for a blank one find_first_not_of returns npos and compare throws std::out_of_range.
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
   // Counted from the event as the library reads it, to be set against the lines that the program
   // prints. The loop headers advance modules and channels along with the iterators; traces adds
   // up the number of times each channel holds.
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
   // These counts must match exactly, so a level that is dropped or printed twice fails. The
   // members in the loop further down need to appear only once or more.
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
   // Parses the program's output with ROOT itself. The pointer is asserted before use, since text
   // that cannot be read would leave nothing to compare.
   std::unique_ptr<md::Event> parsed = TBufferJSON::FromJSON<md::Event>(dumped.fOut);
   ASSERT_TRUE(parsed);

   md::Event stored;
   md::File file(fEvents->c_str(), md::File::eRead);
   ASSERT_EQ(file.Read(stored, 4), 0);
   // Identifier and position agree because md-acquire numbered this file from 1.
   EXPECT_EQ(parsed->GetId(), 4u);
   EXPECT_EQ(parsed->GetUTCtime(), stored.GetUTCtime());
   EXPECT_EQ(parsed->GetTrigger().GetT3Algorithm(), stored.GetTrigger().GetT3Algorithm());
   EXPECT_EQ(parsed->GetTrigger().GetT3Mic(), stored.GetTrigger().GetT3Mic());
   ASSERT_EQ(parsed->CountersSize(), stored.CountersSize());
   // Everything below the event: ROOT writes the parsed copy exactly as it wrote the stored event.
   EXPECT_EQ(TBufferJSON::ToJSON(parsed.get()), TBufferJSON::ToJSON(&stored));
}

// Before, dump and draw without a choice went through every event: millions of lines, or thousands of
// pictures, for a day's file. Now the first event, and a line that says so; more when asked by name.
TEST_F(Programs, DumpAndDrawWithoutAChoiceShowTheFirstEventAndSaySo)
{
   const std::string events = Quoted(fEvents);
   const Outcome first = Execute(Program("mdevent") + " dump " + events);
   ASSERT_EQ(first.fStatus, 0) << first.fErr;
   // The default must print exactly what -e 1 prints; the only difference allowed is the note on
   // standard error.
   EXPECT_EQ(first.fOut, Execute(Program("mdevent") + " dump -e 1 " + events).fOut);
   EXPECT_EQ(first.fErr, "mdevent: dump: the first event only; -e : for all of them, -e 2:9 for some\n");

   TempFile page("page");
   const Outcome drawn = Execute(Program("mdevent") + " draw -q " + events + " -o '" + page.Path() + ".png'");
   ASSERT_EQ(drawn.fStatus, 0) << drawn.fErr;
   EXPECT_EQ(Lines(drawn.fOut), std::vector<std::string>{page.Path() + ".png"});
   EXPECT_EQ(drawn.fErr, "mdevent: draw: the first event only; -e : for all of them, -e 2:9 for some\n");
   // The picture lies at the temporary path with .png added, which is not the path that TempFile
   // was given, so it is removed by hand.
   std::remove((page.Path() + ".png").c_str());

   // The file holds two T3 events: in full only with -e or --level, and then without a word.
   const std::string asked = "mdevent: dump: --trigger and --counter choose more than one event here; give their "
                             "positions with -e (-e : for all of them) or a --level (event, counters, modules, all)\n";
   // Status 2 with nothing on standard output: the request is refused as a whole, not after the
   // first event has been printed.
   const Outcome refused = Execute(Program("mdevent") + " dump --trigger T3 " + events);
   EXPECT_EQ(refused.fStatus, 2);
   EXPECT_EQ(refused.fOut, "");
   EXPECT_EQ(refused.fErr, asked);
   // Each of these states a range or a level outright, which is enough to lift the refusal. -e 1:6
   // spans the whole file and so has to find the same two T3 events as -e : does.
   for (const char* choice : {"-e :", "--level all", "-e 1:6", "--level event"}) {
      const Outcome dumped = Execute(Program("mdevent") + " dump --trigger T3 " + choice + " " + events);
      EXPECT_EQ(dumped.fStatus, 0) << choice << "\n" << dumped.fErr;
      EXPECT_EQ(dumped.fErr, "") << choice;
      EXPECT_EQ(CountLines(dumped.fOut, "T3 algorithm: #T3#"), 2u) << choice;
   }
   const Outcome every = Execute(Program("mdevent") + " dump --json -e : " + events);
   // In JSON form each event takes one line, so the number of lines is the number of events.
   EXPECT_EQ(Lines(every.fOut).size(), static_cast<std::size_t>(kEvents));
   // One T3 event at position 5 alone: nothing to ask.
   EXPECT_EQ(Execute(Program("mdevent") + " dump --trigger T3 -e 4: " + events).fStatus, 0);
   // Holds only while the file has no more than one OCC8 event; a second one would bring the
   // refusal above, with status 2. Another seed or number of events can change that.
   EXPECT_EQ(Execute(Program("mdevent") + " dump --trigger OCC8 " + events).fStatus, 0);
}

TEST_F(Programs, HelpGoesToStandardOutput)
{
   for (const std::string& call : {Program("mdevent") + " --help", Program("mdevent") + " help",
                                   Program("md-acquire") + " --help", Program("md-analyse") + " --help"}) {
      const Outcome helped = Execute(call);
      EXPECT_EQ(helped.fStatus, 0) << call;
      EXPECT_EQ(helped.fOut.rfind("usage: ", 0), 0u) << call;
      EXPECT_EQ(helped.fErr, "") << call;
   }
}

// Before, `mdevent dump --help` printed the program's help, which names no option of dump.
TEST_F(Programs, EachSubcommandHasItsOwnHelpWithExamples)
{
   // Both ways of asking must lead to the subcommand's own text: usage that names it, and a first
   // example that calls it right after the heading.
   for (const char* command : {"ls", "dump", "merge"})
      for (const std::string& call :
           {Program("mdevent") + " " + command + " --help", Program("mdevent") + " help " + command}) {
         const Outcome helped = Execute(call);
         EXPECT_EQ(helped.fStatus, 0) << call;
         EXPECT_EQ(helped.fOut.rfind(std::string("usage: mdevent ") + command + " ", 0), 0u) << helped.fOut;
         EXPECT_NE(helped.fOut.find("\nExamples:\n  mdevent " + std::string(command) + " "), std::string::npos)
            << helped.fOut;
         EXPECT_NE(helped.fOut.find("--events"), std::string::npos) << call; // the shared selection
      }
}

TEST_F(Programs, VersionIsTheProjectsVersion)
{
   for (const char* program : {"mdevent", "md-acquire", "md-analyse"}) {
      const Outcome version = Execute(Program(program) + " --version");
      EXPECT_EQ(version.fStatus, 0) << program;
      // The whole output is compared, so nothing may follow the version but the end of the line.
      EXPECT_EQ(version.fOut, std::string(program) + " " + MDEVENT_VERSION + "\n");
   }
}

/// The files a failure case can name, quoted for the shell.
struct Inputs {
   // ProgramFailures fills these by position, without naming them, so the order here and the order
   // there must change together.
   std::string fEvents;
   std::string fTruncated;
   std::string fRandom;
   std::string fGarbled;
   std::string fFifo;
   std::string fMissing;
};

// One row of the table below: a command line and how it must fail. To cover a new failure, add a
// row; no new test body is needed.
struct FailureCase {
   // Becomes part of the test's name through CaseName, so it must be unique in the table and
   // consist of letters, digits and underscores.
   const char* fName;
   // A function, not a finished string, because the paths are known only after SetUpTestSuite has
   // run, long after the table is built. Lambdas convert to this pointer only if they capture
   // nothing.
   std::string (*fCommand)(const Inputs& in);
   // In the table, 2 stands for arguments that are refused as such, and 1 for a well-formed
   // command that fails on its files or on a position the file does not have.
   int fStatus;
   bool fOneErrorLine; ///< false where ROOT or md::File add lines of their own
};

// Names the case in GoogleTest's messages instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
   *out << failure.fName;
}

// Takes the parameter from WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test base next to the one from Programs.
class ProgramFailures : public Programs, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailures, ExitWithStatusAndMessageWithoutCrashing)
{
   const FailureCase& failure = GetParam();
   const Inputs in{Quoted(fEvents),  Quoted(fTruncated), Quoted(fRandom),
                   Quoted(fGarbled), Quoted(fFifo),      "'/nonexistent/events.root'"};
   const std::string command = failure.fCommand(in);
   const Outcome outcome = Execute(command);
   EXPECT_FALSE(outcome.fSignalled) << command;
   EXPECT_EQ(outcome.fStatus, failure.fStatus) << command << "\n" << outcome.fErr;
   // One line also means that nothing reached standard output. In the other cases only some
   // message is required, because the wording and number of ROOT's lines are not the programs'
   // own.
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

// The missing path also serves as an output that cannot be created, since its directory does not
// exist either. Position 7 in these rows is one past the kEvents events of the shared file.
const FailureCase kFailures[] = {
   {"ls_missing", [](const Inputs& in) { return Mdevent("ls " + in.fMissing); }, 1, true},
   {"ls_random_bytes", [](const Inputs& in) { return Mdevent("ls " + in.fRandom); }, 1, true},
   {"ls_directory", [](const Inputs&) { return Mdevent("ls /"); }, 1, true},
   // Before, a FIFO blocked the listing for ever.
   {"ls_fifo", [](const Inputs& in) { return Mdevent("ls " + in.fFifo); }, 1, true},
   // ROOT's decompressor reports the damage on its own line besides ours.
   {"ls_garbled_event_data", [](const Inputs& in) { return Mdevent("ls --date " + in.fGarbled); }, 1, false},
   {"ls_empty_range", [](const Inputs& in) { return Mdevent("ls -e 5:2 " + in.fEvents); }, 2, true},
   {"ls_position_zero", [](const Inputs& in) { return Mdevent("ls -e 0 " + in.fEvents); }, 2, true},
   {"ls_not_a_position", [](const Inputs& in) { return Mdevent("ls -e 1,x " + in.fEvents); }, 2, true},
   {"ls_unknown_trigger", [](const Inputs& in) { return Mdevent("ls --trigger T4 " + in.fEvents); }, 2, true},
   {"ls_empty_level_range", [](const Inputs& in) { return Mdevent("ls --trigger OCC9:2 " + in.fEvents); }, 2, true},
   {"ls_level_out_of_range", [](const Inputs& in) { return Mdevent("ls --trigger OCC99 " + in.fEvents); }, 2, true},
   {"ls_bad_counter", [](const Inputs& in) { return Mdevent("ls --counter x " + in.fEvents); }, 2, true},
   {"dump_random_bytes", [](const Inputs& in) { return Mdevent("dump " + in.fRandom + " 1"); }, 1, true},
   {"dump_past_last", [](const Inputs& in) { return Mdevent("dump " + in.fEvents + " 7"); }, 1, true},
   {"dump_selection_past_last", [](const Inputs& in) { return Mdevent("dump -e 9:12 " + in.fEvents); }, 1, true},
   {"dump_position_zero", [](const Inputs& in) { return Mdevent("dump " + in.fEvents + " 0"); }, 2, true},
   {"dump_non_numeric_position", [](const Inputs& in) { return Mdevent("dump -e 2x " + in.fEvents); }, 2, true},
   {"dump_unknown_level", [](const Inputs& in) { return Mdevent("dump --level channels " + in.fEvents); }, 2, true},
   {"unknown_subcommand", [](const Inputs& in) { return Mdevent("cat " + in.fEvents); }, 2, true},
   {"no_subcommand", [](const Inputs&) { return Program("mdevent"); }, 2, true},
   {"help_of_unknown_subcommand", [](const Inputs&) { return Mdevent("help cat"); }, 2, true},
   {"ls_unknown_option", [](const Inputs& in) { return Mdevent("ls --all " + in.fEvents); }, 2, true},
   {"ls_without_files", [](const Inputs&) { return Mdevent("ls"); }, 2, true},
   {"merge_without_output", [](const Inputs& in) { return Mdevent("merge " + in.fEvents); }, 2, true},
   {"merge_into_its_input", [](const Inputs& in) { return Mdevent("merge " + in.fEvents + " -o " + in.fEvents); }, 1,
    true},
   {"merge_missing_input",
    [](const Inputs& in) { return Mdevent("merge " + in.fEvents + " " + in.fMissing + " -o " + in.fMissing); }, 1,
    false},
   {"acquire_without_file", [](const Inputs&) { return Program("md-acquire"); }, 2, true},
   {"acquire_bad_count", [](const Inputs&) { return Program("md-acquire") + " --events many x.root"; }, 2, true},
   {"acquire_negative_count", [](const Inputs&) { return Program("md-acquire") + " --events -1 x.root"; }, 2, true},
   // md::File and ROOT report the failed opening first.
   {"acquire_unwritable", [](const Inputs& in) { return Program("md-acquire") + " " + in.fMissing; }, 1, false},
   {"analyse_missing", [](const Inputs& in) { return Program("md-analyse") + " " + in.fEvents + " " + in.fMissing; }, 1,
    false},
   {"analyse_random_bytes", [](const Inputs& in) { return Program("md-analyse") + " " + in.fRandom; }, 1, false},
   {"analyse_fifo", [](const Inputs& in) { return Program("md-analyse") + " " + in.fFifo; }, 1, false},
   {"analyse_past_last", [](const Inputs& in) { return Program("md-analyse") + " --event 7 " + in.fEvents; }, 1, true},
   {"analyse_position_zero", [](const Inputs& in) { return Program("md-analyse") + " --event 0 " + in.fEvents; }, 2,
    true},
   {"analyse_unknown_option", [](const Inputs& in) { return Program("md-analyse") + " --fast " + in.fEvents; }, 2,
    true},
};

// Gives readable names such as
// Cases/ProgramFailures.ExitWithStatusAndMessageWithoutCrashing/ls_fifo in place of a running
// index, so a single case can be picked with --gtest_filter and keeps its name when rows are
// added.
std::string CaseName(const ::testing::TestParamInfo<FailureCase>& failure)
{
   return failure.param.fName;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFailures, ::testing::ValuesIn(kFailures), CaseName);

} // namespace
