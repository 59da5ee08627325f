// mdevent convert: the chosen events of several files, in reading order, into a columnar copy (an
// RNTuple) that RDataFrame and uproot read; the event files stay as they are.

#include "ColumnarWriter.h"
#include "Command.h"
#include "CommandLine.h"
#include "CompressionOption.h"
#include "EventWalk.h"
#include "Output.h"
#include "OutputGuard.h"
#include "PendingOutput.h"
#include "Progress.h"

#include <TROOT.h>

#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

/// Of `threads` helpers, those that decode the inputs, and the others compress the copy's pages. Decoding
/// an event costs about three times compressing its columns, and on 8 threads five decoding ones went
/// about 15 % faster than four.
unsigned int DecodingThreads(unsigned int threads)
{
   return (5 * threads + 4) / 8;
}

class ConvertCommand : public Command {
public:
   const char* Name() const override { return "convert"; }
   const char* Summary() const override { return "Copy the events into columns (RNTuple) for RDataFrame and uproot"; }

   void Define(CLI::App& command) override
   {
      command.add_option("IN", fInputs, "Event files, copied in this order")->required()->type_name("");
      command.add_option("-o,--output", fOutput, "The columnar copy to write")->required()->type_name("OUT");
      fSelection.Define(command);
      command.add_flag("-f,--force", fForce, "Replace OUT when it exists (never one of the inputs)");
      DefineCompressionOption(command, fCompression);
      command.get_option("--compression")
         ->description("How to compress the copy: zstd (the default, level 5), zlib, lz4 or lzma, with :LEVEL "
                       "1 to 9, or none; ROOT reads RNTuple from 6.34 on");
      DefineThreadsOption(command, fThreads,
                          "Helper threads: five eighths decode the inputs ahead, the others compress the copy's "
                          "pages (ROOT's implicit multi-threading); the copy holds the same entries");
      command.add_flag("-q,--quiet", fQuiet, "No progress bar");
      command.footer("OUT holds an RNTuple named \"events\": one entry per event, in reading order, with its\n"
                     "file, its position in the sequence of the inputs (as ls counts), its key name and every\n"
                     "member, the counters, modules, raw samples, channels and traces as nested collections\n"
                     "(counters.modules.rawSamples.sample, ...). Without --compression it is zstd level 5. An\n"
                     "input that cannot be read is reported and the others are converted; the exit status is\n"
                     "then 1. The copy is written beside OUT under a hidden name and takes OUT's name once it\n"
                     "is whole: a run that fails leaves nothing, one that is killed nothing under OUT.\n\n" +
                     Examples({"mdevent convert run1.root run2.root -o run.columns.root",
                               "mdevent convert run.root --trigger T3 -o t3.columns.root",
                               "mdevent convert run.root -e 1:1000 --compression zlib:1 -o first1000.columns.root"}));
   }

   int Run(Output& output) override
   {
      if (!MayWriteOutput(fInputs, fOutput, fForce, output))
         return eFailure;
      EventWalk walk(fInputs, fSelection, output);
      const unsigned int decoding = DecodingThreads(fThreads);
      walk.SetThreads(decoding);
      walk.Open(); // an input that does not open is reported; the others are converted
      PendingOutput pending(fOutput);
      if (!pending.IsGood()) {
         output.Error(pending.GetError());
         return eFailure;
      }
      // RNTuple compresses the pages of a cluster on ROOT's own pool of threads when it has one.
      if (fThreads > decoding)
         ROOT::EnableImplicitMT(fThreads - decoding);
      ColumnarWriter copy(pending.Path(), fCompression);
      if (!copy.IsGood()) {
         output.Error(pending.AsOutput(copy.GetError()));
         return eFailure;
      }

      Progress progress(walk.Positions(), "events", !fQuiet);
      output.SetProgress(&progress);
      const int status = walk.VisitEvents(
         [&](const Place& place, Event& event) {
            if (copy.Fill(event, *place.fFile, place.fPosition, place.fKeyName))
               return true;
            output.Error(pending.AsOutput(copy.GetError()) + "; stopped at position " +
                         std::to_string(place.fPosition) + ", nothing written");
            return false;
         },
         &progress);
      output.SetProgress(nullptr);
      const bool filled = copy.IsGood();
      if (copy.Close() != File::eOk) {
         if (filled)
            output.Error(pending.AsOutput(copy.GetError()) + "; nothing written");
         return eFailure;
      }
      if (!pending.Keep(fForce)) {
         output.Error(pending.GetError());
         return eFailure;
      }
      const std::vector<std::string> converted = walk.OpenFiles();
      output.Line("converted " + std::to_string(copy.GetEntries()) + " events from " +
                  std::to_string(converted.size()) + " file" + (converted.size() == 1 ? "" : "s") + " into " + fOutput);
      return status;
   }

private:
   std::vector<std::string> fInputs;
   std::string fOutput;
   Selection fSelection;
   bool fForce = false;
   bool fQuiet = false;
   int fCompression = ColumnarWriter::kDefaultCompression;
   unsigned int fThreads = 0;
};

} // namespace

std::unique_ptr<Command> MakeConvertCommand()
{
   return std::unique_ptr<Command>(new ConvertCommand);
}

} // namespace tools
} // namespace md
