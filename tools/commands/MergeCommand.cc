// mdevent merge: copies the chosen events of several files into one new file, in reading order and
// numbered afresh from 1, so that no key name repeats (which hadd and appending both allow).

#include "Command.h"
#include "CommandLine.h"
#include "CompressionOption.h"
#include "EventWalk.h"
#include "MdFile.h"
#include "Output.h"
#include "OutputGuard.h"
#include "PendingOutput.h"
#include "Progress.h"

#include <memory>
#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

/// Of `threads` helpers, those that read: half, and the others write.
unsigned int ReadingThreads(unsigned int threads)
{
   // Rounds down, so the odd helper goes to writing: 5 gives 2 readers and 3 writers, 1 gives no
   // reader and 1 writer, 0 gives none of either.
   return threads / 2;
}

// Copies events from an EventWalk into a File opened on the PendingOutput's path, never on OUT
// itself. Run keeps a strict order: check OUT, open every input, write, close, and only then let
// the pending file take OUT's name. Each failure on the way returns before that last step.
class MergeCommand : public Command {
public:
   const char* Name() const override { return "merge"; }
   const char* Summary() const override { return "Copy the events of several files into one, numbered afresh"; }

   void Define(CLI::App& command) override
   {
      command.add_option("IN", fInputs, "Event files, copied in this order")->required()->type_name("");
      command.add_option("-o,--output", fOutput, "The file to write")->required()->type_name("OUT");
      fSelection.Define(command);
      command.add_flag("-f,--force", fForce, "Replace OUT when it exists (never one of the inputs)");
      DefineCompressionOption(command, fCompression);
      DefineThreadsOption(command, fThreads,
                          "Helper threads: half decode the inputs ahead, half serialise and compress the output; the "
                          "file is the same");
      command.add_flag("-q,--quiet", fQuiet, "No progress bar");
      command.footer(
         "The new file reads in the order of the inputs, its events numbered from 1 as a new\n"
         "md::File writes them, so that no key name repeats. Nothing is written unless every\n"
         "input opens. The file is written beside OUT under a hidden name and takes OUT's name\n"
         "once it is whole: a run that fails leaves nothing, one that is killed nothing under OUT.\n\n" +
         Examples({"mdevent merge run1.root run2.root -o run.root", "mdevent merge run.root --trigger T3 -o t3.root",
                   "mdevent merge run.root -e 1:1000 -o first1000.root"}));
   }

   int Run(Output& output) override
   {
      if (!MayWriteOutput(fInputs, fOutput, fForce, output))
         return eFailure;
      EventWalk walk(fInputs, fSelection, output);
      walk.SetThreads(ReadingThreads(fThreads));
      // Stricter than a plain listing: one input that does not open ends the run, and this happens
      // before the pending output is made.
      if (!walk.Open()) {
         output.Error("not every input opened; nothing written");
         return eFailure;
      }
      PendingOutput pending(fOutput);
      if (!pending.IsGood()) {
         output.Error(pending.GetError());
         return eFailure;
      }
      // Declared after pending and so destroyed before it: on an early return the File is gone by
      // the time the PendingOutput is destroyed.
      File merged;
      if (merged.Open(pending.Path().c_str(), File::eRecreate, fCompression) != File::eOk) {
         output.Error(fOutput + ": cannot be written");
         return eFailure;
      }
      // The rest after the readers' half; it cannot wrap below zero, since half is never more than
      // the whole.
      const unsigned int writingThreads = fThreads - ReadingThreads(fThreads);
      merged.SetThreads(writingThreads);

      Progress progress(walk.Positions(), "events", !fQuiet);
      output.SetProgress(&progress);
      unsigned long long copied = 0;
      bool written = true;
      const int status = walk.VisitEvents(
         [&](const Place& place, Event& event) {
            // Moving leaves the walk's event emptied, so nothing in this callback may read its
            // members afterwards; the error message below uses place alone. Without writing
            // helpers the event is written in place and not moved.
            if (writingThreads) { // the File takes the tree, which its helpers serialise
               std::unique_ptr<Event> taken(new Event(std::move(event)));
               written = merged.Write(taken) == File::eOk;
            } else {
               written = merged.Write(event) == File::eOk;
            }
            if (!written)
               output.Error(fOutput + ": writing the event at position " + std::to_string(place.fPosition) + " of " +
                            *place.fFile + " failed; stopped, nothing written");
            // Counts only the writes that returned eOk; the first one that fails makes the
            // callback return false, which ends the walk.
            copied += written ? 1 : 0;
            return written;
         },
         &progress);
      output.SetProgress(nullptr);
      // Closed before Keep, so that the file is complete when it takes OUT's name; a Close that
      // fails leaves OUT as it was.
      if (merged.Close() != File::eOk) {
         output.Error(fOutput + ": could not be written out completely; nothing written");
         return eFailure;
      }
      // The callback has already reported this failure, so nothing more is printed; returning here
      // skips Keep.
      if (!written)
         return eFailure;
      // fForce is passed a second time, after the check at the start of Run, because this is the
      // step that puts the file under OUT's name.
      if (!pending.Keep(fForce)) {
         output.Error(pending.GetError());
         return eFailure;
      }
      // The number of operands is also the number of files read, since Run got past Open only with
      // every input open.
      output.Line("merged " + std::to_string(copied) + " events from " + std::to_string(fInputs.size()) + " file" +
                  (fInputs.size() == 1 ? "" : "s") + " into " + fOutput);
      return status;
   }

private:
   std::vector<std::string> fInputs;
   std::string fOutput;
   Selection fSelection;
   bool fForce = false;
   bool fQuiet = false;
   int fCompression = File::kDefaultCompression;
   // Zero helpers unless the option sets it: both shares are then 0 and Run takes the branch that
   // writes the event without moving it.
   unsigned int fThreads = 0;
};

} // namespace

std::unique_ptr<Command> MakeMergeCommand()
{
   return std::unique_ptr<Command>(new MergeCommand);
}

} // namespace tools
} // namespace md
