// Analyses of the event files themselves, as a cluster's tasks run them: which events a range of
// positions hands over, how what cannot be read is named, and how the results of several runs add up.

#include "ColumnarRange.h"
#include "EventAnalysis.h"
#include "MdFile.h"
#include "TempFile.h"

#include <ROOT/RDataFrame.hxx>
#include <TFile.h>
#include <TH1D.h>
#include <TList.h>
#include <TNamed.h>
#include <TProfile.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using md::test::TempFile;

/// Remembers where every event it gets was read, and counts its counters in a histogram.
class Recorder : public md::EventAnalysis {
public:
   void Begin(md::AnalysisResults& results) override
   {
      fCounters = &results.MakeHisto1D("counters", "", 10, 0, 10);
      fEvents = &results.MakeSum("events");
   }
   void Analyse(md::Event& event, const md::EventPlace& place) override
   {
      if (place.fPosition == fThrowAt)
         throw std::runtime_error("stopped on purpose");
      fPositions.push_back(place.fPosition);
      fIds.push_back(event.GetId());
      fKeyNames.push_back(place.fKeyName);
      fCounters->Fill(event.CountersSize());
      fEvents->SetVal(fEvents->GetVal() + 1);
   }

   unsigned int fThrowAt = 0;
   std::vector<unsigned int> fPositions;
   std::vector<unsigned int> fIds;
   std::vector<std::string> fKeyNames;
   TH1D* fCounters = nullptr;
   TParameter<Double_t>* fEvents = nullptr;
};

MD_REGISTER_ANALYSIS(Recorder)

class EventAnalysisRuns : public testing::Test {
protected:
   /// Seven positions: events with 1 to 3 counters at 1-3 and 5-7, a key of another class at 4. (The
   /// second writer numbers from 1 again: its events are occupancy events, so that their key names differ
   /// from the first three, next to which ROOT would list keys of the same name.)
   void SetUp() override
   {
      {
         md::File file(fEvents.c_str(), md::File::eRecreate);
         for (unsigned int i = 1; i <= 3; ++i)
            Write(file, i, false);
      }
      {
         TFile file(fEvents.c_str(), "UPDATE");
         TNamed("other", "not an event").Write("other");
      }
      md::File file(fEvents.c_str(), md::File::eUpdate);
      for (unsigned int i = 1; i <= 3; ++i)
         Write(file, i, true);
   }

   static void Write(md::File& file, unsigned int counters, bool occupancy)
   {
      md::Event event;
      for (unsigned int c = 1; c <= counters; ++c)
         event.MakeCounter(c);
      if (occupancy)
         event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc5);
      ASSERT_EQ(file.Write(event), md::File::eOk);
   }

   std::string KeyName(unsigned int position)
   {
      std::string name;
      md::File(fEvents.c_str(), md::File::eRead).GetKeyName(position, name);
      return name;
   }

   TempFile fEvents{"analysis_events"};
};

TEST_F(EventAnalysisRuns, ARangeHandsOverItsEventsInOrderAndNamesWhatHoldsNone)
{
   struct Case {
      unsigned int fFirst, fLast;
      std::vector<unsigned int> fPositions;
      bool fHitsTheForeignKey;
   };
   // From position 1 and from elsewhere alike, the file is walked in order from the range's first position.
   const Case cases[] = {
      {1, 0, {1, 2, 3, 5, 6, 7}, true},
      {0, 2, {1, 2}, false},
      {1, 99, {1, 2, 3, 5, 6, 7}, true},
      {3, 5, {3, 5}, true},
      {5, 0, {5, 6, 7}, false},
      {7, 7, {7}, false},
      {8, 0, {}, false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "positions " << c.fFirst << " to " << c.fLast);
      Recorder recorder;
      md::AnalysisResults results;
      recorder.Begin(results);
      std::ostringstream errors;
      const md::AnalysisSummary summary = md::AnalyseRange(recorder, fEvents.Path(), c.fFirst, c.fLast, errors);
      EXPECT_EQ(recorder.fPositions, c.fPositions);
      EXPECT_EQ(recorder.fIds, c.fPositions); // an event is numbered with its position in the file
      for (std::size_t i = 0; i < recorder.fPositions.size(); ++i)
         EXPECT_EQ(recorder.fKeyNames[i], KeyName(recorder.fPositions[i]));
      EXPECT_EQ(summary.fEvents, c.fPositions.size());
      EXPECT_EQ(summary.fPositions, c.fPositions.size() + (c.fHitsTheForeignKey ? 1 : 0));
      EXPECT_EQ(summary.fStatus, c.fHitsTheForeignKey ? md::File::eFailure : md::File::eOk);
      EXPECT_EQ(errors.str(), c.fHitsTheForeignKey ? fEvents.Path() + ": position 4 holds no event\n" : "");
      EXPECT_EQ(static_cast<std::size_t>(recorder.fEvents->GetVal()), c.fPositions.size());
   }
}

TEST_F(EventAnalysisRuns, WhatStopsARunIsNamedInOneLine)
{
   std::ostringstream errors;
   md::AnalysisResults results;
   EXPECT_EQ(md::RunAnalysis("Recorder", "/nonexistent-folder/events.root", 1, 0, results, errors).fStatus,
             md::File::eFailure);
   EXPECT_NE(errors.str().find("/nonexistent-folder/events.root: cannot be opened as an event file\n"),
             std::string::npos)
      << errors.str();

   errors.str("");
   EXPECT_EQ(md::RunAnalysis("NoSuchAnalysis", fEvents.Path(), 1, 0, results, errors).fStatus, md::File::eFailure);
   EXPECT_EQ(errors.str(), "no analysis is registered as \"NoSuchAnalysis\" (MD_REGISTER_ANALYSIS)\n");

   // An exception from the analysis stops the range where it was thrown.
   errors.str("");
   Recorder recorder;
   recorder.fThrowAt = 2;
   recorder.Begin(results);
   const md::AnalysisSummary summary = md::AnalyseRange(recorder, fEvents.Path(), 1, 0, errors);
   EXPECT_EQ(summary.fEvents, 1u);
   EXPECT_EQ(summary.fStatus, md::File::eFailure);
   EXPECT_EQ(errors.str(), fEvents.Path() + ": position 2: stopped on purpose\n");
}

TEST_F(EventAnalysisRuns, ATaskRunsTheAnalysisRegisteredUnderItsName)
{
   EXPECT_FALSE(md::RegisterAnalysis("Recorder", [] { return std::unique_ptr<md::EventAnalysis>(new Recorder); }))
      << "a second registration under a name taken must not replace the first";
   md::AnalysisResults results;
   std::ostringstream errors;
   const md::AnalysisSummary summary = md::RunAnalysis("Recorder", fEvents.Path(), 5, 0, results, errors);
   EXPECT_EQ(summary.fEvents, 3u);
   ASSERT_NE(results.Get("counters"), nullptr);
   EXPECT_EQ(static_cast<TH1*>(results.Get("counters"))->GetEntries(), 3);
   EXPECT_EQ(static_cast<TH1*>(results.Get("counters"))->GetMean(), 2);
}

TEST(AnalysisResults, MergeAddsEachObjectIntoTheOneOfItsName)
{
   auto make = [](double x) {
      md::AnalysisResults results;
      results.MakeHisto1D("h", "", 4, 0, 4).Fill(x);
      results.MakeProfile1D("p", "", 4, 0, 4).Fill(x, 2 * x);
      results.MakeSum("sum", x);
      return results.Release();
   };
   std::unique_ptr<TList> into = make(1);
   std::unique_ptr<TList> part = make(3);
   std::ostringstream errors;
   ASSERT_TRUE(md::AnalysisResults::Merge(*into, *part, errors)) << errors.str();
   EXPECT_EQ(part->GetSize(), 0);
   const auto* h = static_cast<TH1*>(into->FindObject("h"));
   EXPECT_EQ(h->GetBinContent(2), 1);
   EXPECT_EQ(h->GetBinContent(4), 1);
   EXPECT_EQ(h->GetEntries(), 2);
   EXPECT_EQ(static_cast<TProfile*>(into->FindObject("p"))->GetBinContent(4), 6);
   EXPECT_EQ(static_cast<TParameter<Double_t>*>(into->FindObject("sum"))->GetVal(), 4);

   // An object that only the part holds moves over; one of another class under a taken name is refused.
   std::unique_ptr<TList> other(new TList);
   other->SetOwner(kTRUE);
   other->Add(new TNamed("h", "not a histogram"));
   other->Add(new TH1D("new", "", 2, 0, 2));
   static_cast<TH1*>(other->Last())->SetDirectory(nullptr);
   EXPECT_FALSE(md::AnalysisResults::Merge(*into, *other, errors));
   EXPECT_EQ(errors.str(), "h: a TNamed cannot be merged into a TH1D\n");
   EXPECT_NE(into->FindObject("new"), nullptr);
   EXPECT_EQ(h->GetEntries(), 2);
}

TEST_F(EventAnalysisRuns, ARangeIsCopiedIntoColumnsOfItsOwn)
{
   TempFile copy("analysis_range_copy");
   std::ostringstream errors;
   const md::AnalysisSummary summary = md::ConvertRangeToColumns(fEvents.Path(), 3, 6, copy.Path(), errors);
   EXPECT_EQ(summary.fEvents, 3u);
   EXPECT_EQ(summary.fStatus, md::File::eFailure);
   EXPECT_EQ(errors.str(), fEvents.Path() + ": position 4 holds no event\n");
   ROOT::RDataFrame df(md::ColumnarWriter::kNTupleName, copy.Path());
   EXPECT_EQ(*df.Take<std::uint32_t>("position"), (std::vector<std::uint32_t>{3, 5, 6}));
   EXPECT_EQ(*df.Take<std::uint32_t>("id"), (std::vector<std::uint32_t>{3, 5, 6}));
   EXPECT_EQ((*df.Take<std::string>("keyName"))[1], KeyName(5));

   errors.str("");
   EXPECT_EQ(md::ConvertRangeToColumns(fEvents.Path(), 1, 0, fEvents.Path(), errors).fStatus, md::File::eFailure);
   EXPECT_EQ(errors.str(), fEvents.Path() + ": is also the input; the copy must go to another file\n");
   EXPECT_EQ(md::File(fEvents.c_str(), md::File::eRead).NumberOfEvents(), 7u);
}

} // namespace
