// Analysis as the detector's programs do it: open a list of files, walk the stored events in order, or
// fetch one of them by its position.

#include "CommandLine.h"
#include "EventText.h"
#include "InputCheck.h"
#include "MdFile.h"
#include "Output.h"
#include "Progress.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using md::tools::Output;

struct Options {
   unsigned int fPosition = 0; ///< 0: walk every event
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
   app.add_flag("-q,--quiet", options.fQuiet, "No progress bar");
   app.footer(md::tools::Examples(
      {"md-analyse run.root", "md-analyse run1.root run2.root", "md-analyse --event 3 run1.root run2.root"}));
}

std::string Describe(unsigned int position, const md::Event& event)
{
   const md::Trigger& trigger = event.GetTrigger();
   std::ostringstream line;
   line << position << "  " << trigger.GetT3Algorithm() << "  id " << event.GetId() << "  "
        << md::tools::TriggerTypeName(trigger.Type()) << " level " << trigger.OccupancyLevel() << "  counters "
        << event.CountersSize() << "  " << md::tools::DateText(event);
   return line.str();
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

/// Opens every file into `file`; an analysis of part of the data would mislead, so one that fails is
/// reported and the analysis does not start.
bool OpenAll(const Options& options, md::File& file, Output& output)
{
   bool all = true;
   for (const std::string& name : options.fFiles) {
      const std::string problem = md::tools::FindProblem(name);
      if (!problem.empty())
         output.Error(name + ": " += problem);
      else if (file.Open(name.c_str(), md::File::eRead) != md::File::eOk)
         output.Error(name + ": not a ROOT file, or damaged beyond what ROOT can open");
      else
         continue;
      all = false;
   }
   if (!all)
      output.Error("not every file could be opened");
   return all;
}

int WalkAll(md::File& file, const Options& options, Output& output)
{
   Totals totals;
   int status = md::tools::eSuccess;
   md::tools::Progress progress(file.NumberOfEvents(), "events", !options.fQuiet);
   output.SetProgress(&progress);
   md::Event event;
   for (unsigned int position = 1;; ++position) {
      const int result = file.ReadNext(event);
      if (result == md::File::eEnd)
         break;
      progress.Advance();
      if (result != md::File::eOk) {
         output.Error("position " + std::to_string(position) + " holds no event");
         status = md::tools::eFailure;
         continue;
      }
      output.Line(Describe(position, event));
      Count(event, totals);
   }
   output.SetProgress(nullptr);
   output.Line("total: " + std::to_string(totals.fEvents) + " events, " + std::to_string(totals.fCounters) +
               " counters, " + std::to_string(totals.fModules) + " modules, " + std::to_string(totals.fChannels) +
               " channels, " + std::to_string(totals.fRawSamples) + " raw samples");
   return status;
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
      md::File file;
      if (!OpenAll(options, file, output))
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
