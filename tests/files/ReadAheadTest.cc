// Reading with helper threads (File::SetThreads): ReadNext decodes the next events on them, and hands
// over, position by position, exactly what ReadNext without them hands over.

#include "FileTestKit.h"
#include "SampleTrees.h"
#include "TempFile.h"

#include <TNamed.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::TempFile;

/// An event as text, every level counted and every raw sample summed, so that a wrong tree shows.
std::string Describe(int result, Event& event)
{
   if (result != File::eOk)
      return "result " + std::to_string(result);
   std::ostringstream text;
   text << event.GetId() << " " << event.GetTrigger().GetT3Algorithm() << " " << event.GetTrigger().GetT3Sec();
   unsigned long long sum = 0;
   for (md::Counter* counter : event)
      for (auto m = counter->ModulesBegin(); m != counter->ModulesEnd(); ++m) {
         text << " " << (*m)->RawSamplesSize() << "/" << (*m)->ChannelsSize();
         for (auto sample = (*m)->RawSignalBegin(); sample != (*m)->RawSignalEnd(); ++sample)
            sum += (*sample)->GetSample() * 31 + (*sample)->GetTimeBin();
      }
   text << " sum " << sum;
   return text.str();
}

/// Files of trees (large enough for a task each) and of small events (several to a task, more of them
/// than a task takes), with a file without keys and a key that holds no event between them: every kind
/// of position the walk meets.
class ReadAhead : public testing::Test {
protected:
   ReadAhead() : fTrees("ahead-trees"), fEmpty("ahead-empty"), fMixed("ahead-mixed")
   {
      {
         File file(fTrees.c_str(), File::eRecreate);
         for (unsigned int i = 0; i < 40; ++i) {
            Event event;
            md::test::FillEvent(event, i % 5);
            event.GetTrigger().SetT3Sec(static_cast<int>(i));
            // 16 KB or more: a task of its own.
            md::Module* module = *(*event.CountersBegin())->ModulesBegin();
            for (unsigned int bin = 0; bin < 600 + 50 * i; ++bin)
               module->AddRawSample(1000 + bin, 0x9E3779B97F4A7C15ULL * (bin + i));
            file.Write(event);
         }
      }
      md::test::WriteFile(fEmpty.Path(), {});
      {
         File file(fMixed.c_str(), File::eRecreate);
         for (int i = 0; i < 40; ++i) {
            Event event = md::test::MakeEvent(1 + i % 3, Trigger::eT3, Trigger::eVoid, 500 + i);
            file.Write(event);
            if (i == 4) {
               TNamed foreign("foreign", "not an event");
               foreign.Write(); // into the file that Write made the current directory
            }
         }
      }
   }
   std::vector<std::string> Names() const
   {
      return {fTrees.Path(), fEmpty.Path(), fMixed.Path(), fEmpty.Path(), fTrees.Path()};
   }
   /// What ReadNext hands over from position `first` on; with `threads` helpers, and after a Read of
   /// position `interrupt` at the step `interrupt` (0: none).
   std::vector<std::string> Walk(unsigned int threads, unsigned int first = 1, unsigned int interrupt = 0) const
   {
      File file(Names());
      file.SetThreads(threads);
      if (first > 1) {
         EXPECT_EQ(file.Seek(first), File::eOk);
      }
      std::vector<std::string> delivered;
      Event event;
      for (int result; (result = file.ReadNext(event)) != File::eEnd;) {
         delivered.push_back(Describe(result, event));
         if (delivered.size() == interrupt) {
            Event elsewhere;
            EXPECT_EQ(file.Read(elsewhere, interrupt + 7), File::eOk);
         }
      }
      return delivered;
   }

   TempFile fTrees;
   TempFile fEmpty;
   TempFile fMixed;
};

TEST_F(ReadAhead, DeliversWhatTheWalkWithoutHelpersDelivers)
{
   const std::vector<std::string> alone = Walk(0);
   ASSERT_EQ(alone.size(), 40u + 1u + 41u + 1u + 40u);
   for (unsigned int threads : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " helpers");
      EXPECT_EQ(Walk(threads), alone);
      EXPECT_EQ(Walk(threads, 1, 20), alone) << "a Read between two ReadNext";
      EXPECT_EQ(Walk(threads, 1, 60), alone) << "a Read between two ReadNext of small events";
      EXPECT_EQ(Walk(threads, 45), std::vector<std::string>(alone.begin() + 44, alone.end())) << "from a Seek";
   }
}

// Seeking, opening another file and closing in the middle of a walk: the events in the helpers' hands
// are forgotten, and the walk goes on from where the File says.
TEST_F(ReadAhead, FollowsTheWalkWhenItMovesAndStopsWhenTheFilesClose)
{
   const std::vector<std::string> alone = Walk(0);
   File file(Names());
   file.SetThreads(2);
   Event event;
   for (int i = 0; i < 5; ++i)
      file.ReadNext(event);
   ASSERT_EQ(file.Seek(30), File::eOk);
   int result = file.ReadNext(event);
   EXPECT_EQ(Describe(result, event), alone[29]);
   ASSERT_EQ(file.Open(fMixed.c_str(), File::eRead), File::eOk); // the walk starts again at the first key
   result = file.ReadNext(event);
   ASSERT_EQ(result, File::eOk);
   event.SetId(1); // the counter goes on across an opening
   EXPECT_EQ(Describe(result, event), alone[0]);
   file.ReadNext(event);
   EXPECT_EQ(file.Close(), File::eOk);
   EXPECT_EQ(file.ReadNext(event), File::eEnd);
}

} // namespace
