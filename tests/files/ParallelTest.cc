/*
 * Checks the parallel walk over several event files against plain sequential reading. A shared
 * fixture writes six small files, and the tests run ForEachEvent over them with various thread
 * counts, collecting what the callbacks receive by slot, by file index or in atomic counters. The
 * main test turns each delivered event into text, merges the slots, sorts by position and compares
 * the result with a single File reading the same path. The others cover files that do not open,
 * the return value, error output, the sharing of one file between threads, read counts and
 * exceptions.
 */
#include "FileTestKit.h"
#include "MdParallel.h"
#include "TempFile.h"

#include <TDirectory.h>
#include <TFile.h>
#include <TMemFile.h>
#include <TNamed.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::FileSummary;
using md::Trigger;
using md::test::MakeEvent;
using md::test::StreamCapture;
using md::test::TempFile;

/// One delivered event as text, so that a mismatch shows what differs.
std::string Describe(const Event& event, unsigned int position)
{
   const Trigger& trigger = event.GetTrigger();
   return std::to_string(position) + " id " + std::to_string(event.GetId()) + " " + trigger.GetT3Algorithm() +
          " trigger id " + std::to_string(trigger.GetId()) + " mark " + std::to_string(trigger.GetT3Sec()) +
          " counters " + std::to_string(event.CountersSize());
}

// Marks run upwards from `mark`, and the callers choose starts far enough apart that no two files
// share one: file 0 holds 100 to 104, file 3 holds 400 to 411. An event delivered under the wrong
// file index therefore shows up as a text mismatch.
void WriteEvents(File& file, int count, int mark)
{
   for (int i = 0; i < count; ++i) {
      Event event = MakeEvent(1 + i % 3, i % 2 ? Trigger::eT3 : Trigger::eOccupancy, Trigger::eOcc2, mark + i);
      file.Write(event);
   }
}

/// Files of several sizes, one without keys and one with a key that holds no event, written once.
class ParallelFiles : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      // The order matters, because the tests pick files by index: 0 has 5 events, 1 has no keys, 2
      // is the mixed file that -1 asks for, and 3, 4 and 5 have 12, 20 and 30 events.
      const int sizes[] = {5, 0, -1, 12, 20, 30};
      for (int size : sizes) {
         fgTemps.emplace_back(new TempFile("parallel"));
         File file(fgTemps.back()->c_str(), File::eRecreate);
         if (size < 0) { // an event, a foreign object, then two events
            WriteEvents(file, 1, 1000);
            TNamed foreign("foreign", "not an event");
            foreign.Write(); // into the file that Write made the current directory
            WriteEvents(file, 2, 2000);
         } else {
            WriteEvents(file, size, 100 * static_cast<int>(fgTemps.size()));
         }
         fgNames.push_back(fgTemps.back()->Path());
      }
   }
   // Both suites built on this fixture share the static lists. Without clearing them, the second
   // suite would append its files after the first one's, and the walks over fgNames would cover
   // twelve files.
   static void TearDownTestSuite()
   {
      fgNames.clear();
      fgTemps.clear();
   }

   /// What a File over that one file delivers, position by position.
   static std::vector<std::string> ReadAlone(const std::string& name, FileSummary& summary)
   {
      std::vector<std::string> events;
      File file(name.c_str(), File::eRead);
      Event event;
      // A position that holds no event does not end the loop; only eEnd does. For the mixed file
      // this gives two kinds of result: positions 1 and 3 become texts, position 2 goes into
      // fEmpty, and fPositions ends at 3. With no keys the body never runs and the summary keeps
      // its defaults.
      for (int result; (result = file.ReadNext(event)) != File::eEnd;) {
         const unsigned int position = static_cast<unsigned int>(file.GetCycle());
         summary.fPositions = position;
         if (result == File::eOk)
            events.push_back(Describe(event, position));
         else
            summary.fEmpty.push_back(position);
      }
      return events;
   }

   static std::vector<std::unique_ptr<TempFile>> fgTemps;
   static std::vector<std::string> fgNames;
};

std::vector<std::unique_ptr<TempFile>> ParallelFiles::fgTemps;
std::vector<std::string> ParallelFiles::fgNames;

class ForEachEventThreads : public ParallelFiles, public ::testing::WithParamInterface<unsigned int> {};

TEST_P(ForEachEventThreads, DeliversPerFileWhatAFileOverThatFileAloneDelivers)
{
   const unsigned int threads = GetParam();
   // Zero threads asks for one per core. hardware_concurrency may itself return 0 when it cannot
   // tell, hence the lower bound of 1.
   const unsigned int maxSlots = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
   struct Delivered {
      std::size_t fFile;
      unsigned int fPosition;
      std::string fText;
   };
   // Sized before the walk, so the outer vector never moves while threads append. No lock is
   // taken: this relies on a slot number belonging to one thread at a time.
   std::vector<std::vector<Delivered>> bySlot(maxSlots);
   // Also filled without a lock, so the test depends on summary callbacks not overlapping.
   std::vector<FileSummary> summaries;

   TMemFile scratch("scratch.root", "recreate"); // the caller's current directory, which must survive
   bool allRead = true;
   {
      allRead = md::ForEachEvent(
         fgNames, threads,
         [&](Event& event, std::size_t file, unsigned int position, unsigned int slot) {
            // In a lambda this assertion leaves only the current call; it keeps an out-of-range
            // slot from indexing past bySlot, while the walk itself carries on.
            ASSERT_LT(slot, maxSlots);
            bySlot[slot].push_back({file, position, Describe(event, position)});
         },
         [&](const FileSummary& summary) { summaries.push_back(summary); });
   }
   EXPECT_EQ(gDirectory, &scratch);
   EXPECT_FALSE(allRead) << "one file holds a foreign object";

   ASSERT_EQ(summaries.size(), fgNames.size());
   for (std::size_t f = 0; f < fgNames.size(); ++f) {
      SCOPED_TRACE("file " + std::to_string(f));
      FileSummary expected;
      const std::vector<std::string> alone = ReadAlone(fgNames[f], expected);
      std::vector<std::pair<unsigned int, std::string>> parallel;
      for (const std::vector<Delivered>& slot : bySlot) {
         // Positions count from 1, so 0 lies below the first one. The check is per slot and per
         // file, since a thread may take separate ranges of a file but must not go backwards in
         // it.
         unsigned int last = 0;
         for (const Delivered& delivered : slot)
            if (delivered.fFile == f) {
               EXPECT_GT(delivered.fPosition, last) << "a thread reads a file's positions in increasing order";
               last = delivered.fPosition;
               parallel.emplace_back(delivered.fPosition, delivered.fText);
            }
      }
      std::sort(parallel.begin(), parallel.end());
      std::vector<std::string> texts;
      for (const auto& event : parallel)
         texts.push_back(event.second);
      // Sorting removes the influence of scheduling but keeps duplicates, so a position delivered
      // twice makes the list too long and a skipped one makes it too short.
      EXPECT_EQ(texts, alone) << "every position once, as a File over that file alone reads it";
      // Summaries may arrive in any order, so they are looked up by file index. Together with the
      // size check above, finding one for each index proves that each file was reported exactly
      // once.
      const auto summary =
         std::find_if(summaries.begin(), summaries.end(), [f](const FileSummary& s) { return s.fFile == f; });
      ASSERT_NE(summary, summaries.end());
      EXPECT_TRUE(summary->fOpened);
      EXPECT_EQ(summary->fPositions, expected.fPositions);
      EXPECT_EQ(summary->fEmpty, expected.fEmpty);
   }
}

INSTANTIATE_TEST_SUITE_P(Threads, ForEachEventThreads, ::testing::Values(1u, 2u, 4u, 16u, 0u),
                         [](const ::testing::TestParamInfo<unsigned int>& tested) {
                            return tested.param ? std::to_string(tested.param) : std::string("PerCore");
                         });

using ForEachEvent = ParallelFiles;

TEST_F(ForEachEvent, ReadsTheOtherFilesWhenOneDoesNotOpen)
{
   TempFile text("not-root");
   std::ofstream(text.Path()) << "these bytes are not a ROOT file\n";
   const std::vector<std::string> names = {fgNames[0], "/nonexistent/run.root", text.Path(), fgNames[3]};
   std::atomic<unsigned int> events{0};
   // Sized in advance and indexed by fFile, so the order in which files finish does not matter.
   std::vector<FileSummary> summaries(names.size());
   const bool allRead = md::ForEachEvent(
      names, 3, [&](Event&, std::size_t, unsigned int, unsigned int) { ++events; },
      [&](const FileSummary& summary) { summaries[summary.fFile] = summary; });

   EXPECT_FALSE(allRead);
   EXPECT_EQ(events, 5u + 12u);
   const bool opened[] = {true, false, false, true};
   const unsigned int positions[] = {5, 0, 0, 12};
   for (std::size_t f = 0; f < names.size(); ++f) {
      EXPECT_EQ(summaries[f].fOpened, opened[f]) << names[f];
      EXPECT_EQ(summaries[f].fPositions, positions[f]) << names[f];
   }
}

TEST_F(ForEachEvent, TellsWhetherEverythingWasRead)
{
   const auto count = [](Event&, std::size_t, unsigned int, unsigned int) {};
   EXPECT_TRUE(md::ForEachEvent({fgNames[0], fgNames[1], fgNames[5]}, 2, count)) << "a file without keys is no failure";
   // With no files there is nothing to fail, so the result is true, and the callback must not run
   // at all.
   EXPECT_TRUE(md::ForEachEvent({}, 4, [](Event&, std::size_t, unsigned int, unsigned int) { FAIL(); }));
}

// One thread: the walk runs on the calling thread, so capturing standard error is safe.
TEST_F(ForEachEvent, ReportsEachPositionWithoutEventWhenNoSummaryIsAsked)
{
   StreamCapture errors(std::cerr);
   EXPECT_FALSE(md::ForEachEvent({fgNames[2]}, 1, [](Event&, std::size_t, unsigned int, unsigned int) {}));
   EXPECT_EQ(errors.Text(), "No event at position 2 of " + fgNames[2] + "\n");
}

TEST_F(ForEachEvent, ReadsOneFileOnSeveralThreads)
{
   // Slow events, so that every thread finds ranges of the one file left to take.
   const unsigned int threads = 4;
   std::vector<std::vector<unsigned int>> bySlot(threads);
   md::ForEachEvent({fgNames[5]}, threads, [&](Event&, std::size_t, unsigned int position, unsigned int slot) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      bySlot[slot].push_back(position);
   });
   std::vector<unsigned int> all;
   unsigned int slotsUsed = 0;
   for (const std::vector<unsigned int>& slot : bySlot) {
      slotsUsed += slot.empty() ? 0 : 1;
      all.insert(all.end(), slot.begin(), slot.end());
   }
   // Only more than one slot is required, not all four, because the scheduler may start a thread
   // too late to get a range. At 2 ms an event, the 30 events take about 60 ms of work in total.
   EXPECT_GT(slotsUsed, 1u);
   std::sort(all.begin(), all.end());
   std::vector<unsigned int> every(30);
   for (unsigned int i = 0; i < every.size(); ++i)
      every[i] = i + 1;
   EXPECT_EQ(all, every);
}

// The copies of one File read the one file at once; what they asked of the disk shows in that file's
// own counts as in ROOT's counts for the whole process.
TEST_F(ForEachEvent, CopiesThatReadAtOnceAreCountedInTheirFilesRequests)
{
   ROOT::EnableThreadSafety();
   File file(fgNames[5].c_str(), File::eRead);
   TFile* root = dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(fgNames[5].c_str()));
   ASSERT_NE(root, nullptr);
   // The baselines are taken after the file is open, so the differences below cover only what the
   // copies read.
   const Int_t calls = root->GetReadCalls();
   const Long64_t bytes = root->GetBytesRead();
   const Int_t processCalls = TFile::GetFileReadCalls();
   const Long64_t processBytes = TFile::GetFileBytesRead();
   // The copies share a count of their holders that is not atomic: made and let go of on this thread.
   std::vector<std::unique_ptr<File>> copies;
   for (int thread = 0; thread < 4; ++thread)
      copies.emplace_back(new File(file));
   // All copies exist before the first thread starts. Each lambda refers to an element of that
   // vector, which must not grow while the readers run.
   std::vector<std::thread> readers;
   for (const std::unique_ptr<File>& copy : copies)
      readers.emplace_back([&copy] {
         Event event;
         while (copy->ReadNext(event) != File::eEnd) {
         }
      });
   for (std::thread& reader : readers)
      reader.join();
   // Four copies each read 30 positions, so at least 120 requests are expected. The equalities
   // below hold only while no other file is read in the process in the meantime.
   EXPECT_GE(TFile::GetFileReadCalls() - processCalls, 4 * 30);
   EXPECT_EQ(root->GetReadCalls() - calls, TFile::GetFileReadCalls() - processCalls);
   EXPECT_EQ(root->GetBytesRead() - bytes, TFile::GetFileBytesRead() - processBytes);
}

TEST_F(ForEachEvent, CarriesTheFirstExceptionToTheCallerAndStops)
{
   // Every other call lasts long enough for the exception to reach the walk meanwhile: a thread that
   // looked for the stop before the exception may start one more call, and no thread a second one.
   const unsigned int threads = 4;
   std::atomic<bool> thrown{false};
   std::atomic<unsigned int> callsAfter{0};
   try {
      md::ForEachEvent(fgNames, threads, [&](Event&, std::size_t file, unsigned int position, unsigned int) {
         // Tested before the flag is set below, so the throwing call does not count itself. Each
         // of the other three threads may add one, which gives at most 3 and stays under the limit
         // of 4.
         if (thrown)
            ++callsAfter;
         if (file == 0 && position == 1) {
            thrown = true;
            throw std::runtime_error("bad event");
         }
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
      });
      FAIL() << "no exception";
   } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "bad event");
   }
   EXPECT_LT(callsAfter, threads) << "the walk went on past the exception";

   // An exception from the summary callback must reach the caller too, with its type intact.
   EXPECT_THROW(md::ForEachEvent(
                   fgNames, 3, [](Event&, std::size_t, unsigned int, unsigned int) {},
                   [](const FileSummary&) { throw std::logic_error("summary"); }),
                std::logic_error);
}

} // namespace
