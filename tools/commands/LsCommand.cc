// mdevent ls: one line per event of the files, in reading order, then the total.

#include "Command.h"
#include "CopyCheck.h"
#include "CommandLine.h"
#include "EventWalk.h"
#include "Listing.h"
#include "Output.h"
#include "Progress.h"

#include <algorithm>
#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

// Lists events through one of two walks, over whole events or over keys alone, which share a
// single row-making callback. Text rows go out as they are found, while JSON rows gather in a
// ListingTable that is printed once at the end.
class LsCommand : public Command {
public:
   const char* Name() const override { return "ls"; }
   const char* Summary() const override { return "One line per event: position, key name, id, trigger, counters"; }

   void Define(CLI::App& command) override
   {
      command.add_option("FILE", fFiles, "Event files, read in this order")->required()->type_name("");
      fSelection.Define(command);
      command.add_flag("--date", fDate, "Add each event's date (reads every listed event; slower)");
      command.add_flag("--json", fJson, "Write the listing as JSON (ROOT's TBufferJSON) instead");
      command.add_flag("-q,--quiet", fQuiet, "No progress bar");
      command.footer("Without --date or --counter the listing comes from the key names alone and reads no event.\n"
                     "With several files each line starts with its file. A file that cannot be read is reported\n"
                     "and the others are still listed; the exit status is then 1.\n\n" +
                     Examples({"mdevent ls run.root", "mdevent ls --date run1.root run2.root",
                               "mdevent ls -e 10:20 --trigger T3 run.root",
                               "mdevent ls --trigger OCC3:8 --counter 1761 run.root", "mdevent ls --json run.root"}));
   }

   int Run(Output& output) override
   {
      EventWalk walk(fFiles, fSelection, output);
      walk.SetFileCheck(CopyCheck);
      walk.Open();
      ListingTable table;
      table.fFiles = walk.OpenFiles();
      // Width of the file column, 0 for a single file. It is taken from the names as given, so a
      // file that did not open counts too: a.root and run10.root give 10.
      const std::size_t fileWidth = fFiles.size() > 1 ? LongestName() : 0;

      Progress progress(walk.Positions(), "events", !fQuiet);
      output.SetProgress(&progress);
      // Serves both walks: event is null when only the keys are read. It returns true every time,
      // so the listing itself never cuts a walk short, and fTotal counts the rows in text mode
      // too, where fEvents stays empty.
      const auto list = [&](const Place& place, const Event* event) {
         const ListingRow row = MakeRow(place, event);
         if (fJson)
            table.fEvents.push_back(row);
         else
            output.Line(FormatRow(row, fDate, fileWidth));
         ++table.fTotal;
         return true;
      };
      // Reading events is the slow path, taken only for the date or for a selection that has to
      // look inside them. Both walks return the exit status.
      const int status =
         fDate || fSelection.NeedsEvent()
            ? walk.VisitEvents([&](const Place& place, Event& event) { return list(place, &event); }, &progress)
            : walk.VisitKeys([&](const Place& place) { return list(place, nullptr); }, &progress);
      output.SetProgress(nullptr);
      // With no file open there is no total and no JSON, only what was reported on the way.
      if (!table.fFiles.empty())
         output.Line(fJson ? FormatJson(table) : FormatTotal(table));
      return status;
   }

private:
   std::size_t LongestName() const
   {
      // Stays 0 for an empty list; size() counts bytes, not characters on the screen.
      std::size_t longest = 0;
      for (const std::string& file : fFiles)
         longest = std::max(longest, file.size());
      return longest;
   }

   std::vector<std::string> fFiles;
   Selection fSelection;
   bool fDate = false;
   bool fJson = false;
   bool fQuiet = false;
};

} // namespace

std::unique_ptr<Command> MakeLsCommand()
{
   return std::unique_ptr<Command>(new LsCommand);
}

} // namespace tools
} // namespace md
