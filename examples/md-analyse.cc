// Analysis as the detector's programs do it: open a list of files, walk the stored events in order, or
// fetch one of them by its position. With -j N the files are read on N threads (md::ForEachEvent) and
// the output is the same as without it.

#include "CommandLine.h"
#include "EventText.h"
#include "InputCheck.h"
#include "MdFile.h"
#include "MdParallel.h"
#include "Output.h"
#include "Progress.h"
#include "RootWarningsHeldBack.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using md::tools::Output;
using md::tools::Progress;

struct Options {
   unsigned int fPosition = 0; ///< 0: walk every event
   unsigned int fJobs = 0;     ///< 0: one md::File walks the files in this thread
   bool fQuiet = false;
   std::vector<std::string> fFiles;
};

struct Totals {
   unsigned long fEvents = 0;
   unsigned long fCounters = 0;
   unsigned long fModules = 0;
   unsigned long fChannels = 0;
   unsigned long fRawSamples = 0;
};

void Define(CLI::App& app, Options& options)
{
   app.add_option("FILE", options.fFiles, "Event files, read in this order as one sequence")->required()->type_name("");
   app.add_option("--event", options.fPosition, "Only the event at position N (from 1) of the whole sequence")
      ->check(md::tools::WholeNumber(1))
      ->type_name("N");
   app.add_option("-j,--jobs", options.fJobs,
                  "Read the files on N threads, which share out the positions of each file; the output is the "
                  "same, and its lines come once every file has opened")
      ->check(md::tools::WholeNumber(1))
      ->type_name("N");
   app.add_flag("-q,--quiet", options.fQuiet, "No progress bar");
   app.footer(md::tools::Examples({"md-analyse run.root", "md-analyse run1.root run2.root",
                                   "md-analyse --event 3 run1.root run2.root", "md-analyse -j 8 run*.root"}));
}

/// An event's line but for its position and identifier, which depend on the walk that read it.
struct DescribedEvent {
   std::string fKeyName;
   std::string fRest;
};

DescribedEvent DescribeEvent(const md::Event& event)
{
   const md::Trigger& trigger = event.GetTrigger();
   std::ostringstream rest;
   rest << md::tools::TriggerTypeName(trigger.Type()) << " level " << trigger.OccupancyLevel() << "  counters "
        << event.CountersSize() << "  " << md::tools::DateText(event);
   return {trigger.GetT3Algorithm(), rest.str()};
}

std::string EventLine(unsigned int position, unsigned int id, const DescribedEvent& text)
{
   return std::to_string(position) + "  " + text.fKeyName + "  id " + std::to_string(id) + "  " + text.fRest;
}

std::string Describe(unsigned int position, const md::Event& event)
{
   return EventLine(position, event.GetId(), DescribeEvent(event));
}

void Add(const Totals& more, Totals& totals)
{
   totals.fEvents += more.fEvents;
   totals.fCounters += more.fCounters;
   totals.fModules += more.fModules;
   totals.fChannels += more.fChannels;
   totals.fRawSamples += more.fRawSamples;
}

std::string TotalsLine(const Totals& totals)
{
   return "total: " + std::to_string(totals.fEvents) + " events, " + std::to_string(totals.fCounters) + " counters, " +
          std::to_string(totals.fModules) + " modules, " + std::to_string(totals.fChannels) + " channels, " +
          std::to_string(totals.fRawSamples) + " raw samples";
}

std::string EmptyPosition(unsigned int position)
{
   return "position " + std::to_string(position) + " holds no event";
}

void Count(md::Event& event, Totals& totals)
{
   ++totals.fEvents;
   for (md::Event::Iterator c = event.CountersBegin(); c != event.CountersEnd(); ++c) {
      ++totals.fCounters;
      for (md::Counter::Iterator m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd(); ++m) {
         ++totals.fModules;
         totals.fChannels += (*m)->ChannelsSize();
         totals.fRawSamples += (*m)->RawSamplesSize();
      }
   }
}

const char* const kNotOpened = ": not a ROOT file, or damaged beyond what ROOT can open";
const char* const kNotAllOpened = "not every file could be opened";

/// Opens every file into `file` (none when it is null: the names are only checked); an analysis of part
/// of the data would mislead, so one that fails is reported and the analysis does not start.
bool OpenAll(const Options& options, md::File* file, Output& output)
{
   bool all = true;
   for (const std::string& name : options.fFiles) {
      if (file) {
         all = md::tools::OpenInput(*file, name, output) && all;
         continue;
      }
      const std::string problem = md::tools::FindProblem(name);
      if (!problem.empty()) {
         output.Error(name + ": " += problem);
         all = false;
      }
   }
   if (!all)
      output.Error(kNotAllOpened);
   return all;
}

int WalkAll(md::File& file, const Options& options, Output& output)
{
   Totals totals;
   int status = md::tools::eSuccess;
   md::tools::Progress progress(file.NumberOfPositions(), "events", !options.fQuiet);
   output.SetProgress(&progress);
   md::Event event;
   for (unsigned int position = 1;; ++position) {
      const int result = file.ReadNext(event);
      if (result == md::File::eEnd)
         break;
      progress.Advance();
      if (result != md::File::eOk) {
         output.Error(EmptyPosition(position));
         status = md::tools::eFailure;
         continue;
      }
      output.Line(Describe(position, event));
      Count(event, totals);
   }
   output.SetProgress(nullptr);
   output.Line(TotalsLine(totals));
   return status;
}

/// Thrown from the parallel walk's callables to stop it when a file does not open.
struct WalkStopped {};

/// The lines and totals of the parallel walk, printed as the one-thread walk prints them. The ranges of
/// one file are read by several threads at once, each adding its events to the file's result under the
/// file's own lock. The results are printed in file order, each file's lines in the order of their
/// positions, with the positions that one md::File over all the files gives, once every file is known to
/// have opened: an analysis of part of the data would mislead, and the one-thread walk opens every file
/// before it prints anything.
class InFileOrder {
public:
   InFileOrder(const std::vector<std::string>& files, Output& output, Progress& progress)
      : fFiles(files), fResults(files.size()), fOutput(output), fProgress(progress)
   {
   }

   /// Called by a thread that reads `file`.
   void AddEvent(md::Event& event, std::size_t file, unsigned int position)
   {
      if (fFailed)
         throw WalkStopped();
      FileResult& result = fResults[file];
      Line line{position, event.GetId(), DescribeEvent(event)};
      {
         const std::lock_guard<std::mutex> adding(result.fLock);
         if (!result.fSeen)
            ++fOpened;
         result.fSeen = true;
         result.fLines.push_back(std::move(line));
         Count(event, result.fTotals);
      }
      ++fUnshownSteps;
      const std::unique_lock<std::mutex> screen(fScreen, std::try_to_lock);
      if (screen)
         fProgress.Advance(fUnshownSteps.exchange(0));
   }

   /// Called once a file is done, one call at a time.
   void FileDone(const md::FileSummary& summary)
   {
      FileResult& result = fResults[summary.fFile];
      const std::lock_guard<std::mutex> screen(fScreen);
      {
         const std::lock_guard<std::mutex> adding(result.fLock);
         result.fSummary = summary;
         result.fDone = true;
         if (!summary.fOpened) {
            fFailed = true;
            fOutput.Error(fFiles[summary.fFile] + (summary.fProblem.empty() ? kNotOpened : ": " + summary.fProblem));
            throw WalkStopped();
         }
         if (!result.fSeen)
            ++fOpened;
         result.fSeen = true;
         std::sort(result.fLines.begin(), result.fLines.end(),
                   [](const Line& a, const Line& b) { return a.fPosition < b.fPosition; });
      }
      fProgress.Advance(summary.fEmpty.size());
      if (fOpened == fFiles.size())
         PrintDoneFiles();
   }

   int Finish()
   {
      fOutput.Line(TotalsLine(fTotals));
      return fStatus;
   }

private:
   /// One event as a File over its file alone read it.
   struct Line {
      unsigned int fPosition;
      unsigned int fId;
      DescribedEvent fText;
   };
   struct FileResult {
      std::mutex fLock; ///< guards the rest while the file is read
      std::vector<Line> fLines;
      Totals fTotals;
      md::FileSummary fSummary;
      bool fSeen = false; ///< an event of it, or its summary, came
      bool fDone = false;
   };

   /// Once every file has opened: every file whose summary came, in order, as long as none before it is
   /// missing. A file's summary comes after its last event, so nothing adds to a file printed here.
   void PrintDoneFiles()
   {
      for (; fNext < fResults.size() && fResults[fNext].fDone; ++fNext) {
         Print(fResults[fNext]);
         std::vector<Line>().swap(fResults[fNext].fLines);
      }
   }

   void Print(const FileResult& result)
   {
      std::vector<unsigned int> empty = result.fSummary.fEmpty;
      // The file read alone walked its keys; in the sequence of all the files it may take one more
      // position, which holds no event.
      const unsigned int positions = md::File::PositionsOfFile(result.fSummary.fPositions, fNext == 0);
      if (positions > result.fSummary.fPositions)
         empty.push_back(positions);
      // Both lists are in reading order.
      auto line = result.fLines.begin();
      auto hole = empty.begin();
      for (unsigned int position = 1; position <= positions; ++position) {
         if (line != result.fLines.end() && line->fPosition == position) {
            fOutput.Line(EventLine(fOffset + position, fOffset + line->fId, line->fText));
            ++line;
         } else if (hole != empty.end() && *hole == position) {
            fOutput.Error(EmptyPosition(fOffset + position));
            fStatus = md::tools::eFailure;
            ++hole;
         }
      }
      fOffset += positions;
      Add(result.fTotals, fTotals);
   }

   const std::vector<std::string>& fFiles;
   std::vector<FileResult> fResults;
   Output& fOutput;
   Progress& fProgress;
   std::mutex fScreen; ///< Guards the output and the progress bar.
   std::atomic<unsigned long long> fUnshownSteps{0};
   std::atomic<std::size_t> fOpened{0};
   std::atomic<bool> fFailed{false};
   std::size_t fNext = 0;    ///< The first file not printed yet.
   unsigned int fOffset = 0; ///< Positions of the files printed so far.
   Totals fTotals;
   int fStatus = md::tools::eSuccess;
};

int WalkAllInParallel(const Options& options, Output& output)
{
   if (!OpenAll(options, nullptr, output))
      return md::tools::eFailure;
   // The one-thread walk holds back ROOT's information and warnings while it opens the files (a file
   // that md::File recovers is told in its one line); here the files open during the walk.
   const md::tools::RootWarningsHeldBack quieter;
   Progress progress(0, "events", !options.fQuiet);
   output.SetProgress(&progress);
   InFileOrder results(options.fFiles, output, progress);
   try {
      md::ForEachEvent(
         options.fFiles, options.fJobs,
         [&results](md::Event& event, std::size_t file, unsigned int position, unsigned int) {
            results.AddEvent(event, file, position);
         },
         [&results](const md::FileSummary& summary) { results.FileDone(summary); });
   } catch (const WalkStopped&) {
      output.SetProgress(nullptr);
      output.Error(kNotAllOpened);
      return md::tools::eFailure;
   }
   output.SetProgress(nullptr);
   return results.Finish();
}

int ShowOne(md::File& file, unsigned int position, Output& output)
{
   md::Event event;
   if (file.Read(event, position) != md::File::eOk) {
      output.Error("no event at position " + std::to_string(position) + " (the files hold " +
                   std::to_string(file.NumberOfEvents()) + " keys)");
      return md::tools::eFailure;
   }
   output.Line(Describe(position, event));
   return md::tools::eSuccess;
}

int Main(int argc, char** argv)
{
   CLI::App app("Lists every event of the files in order, then the totals; with --event N only the event at "
                "position N (from 1) of the whole sequence.",
                "md-analyse");
   md::tools::SetUpProgram(app);
   Options options;
   Define(app, options);
   return md::tools::RunProgram(app, argc, argv, [&options]() -> int {
      Output output("md-analyse");
      if (options.fJobs && !options.fPosition)
         return WalkAllInParallel(options, output);
      md::File file;
      if (!OpenAll(options, &file, output))
         return md::tools::eFailure;
      return options.fPosition ? ShowOne(file, options.fPosition, output) : WalkAll(file, options, output);
   });
}

} // namespace

int main(int argc, char** argv)
{
   try {
      return Main(argc, argv);
   } catch (...) {
      return md::tools::EndOnException("md-analyse");
   }
}
