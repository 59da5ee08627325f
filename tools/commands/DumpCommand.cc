// mdevent dump: the members of the chosen events, down to a level of detail, as text or as JSON.

#include "Command.h"
#include "CopyCheck.h"
#include "CommandLine.h"
#include "EventPrinter.h"
#include "EventWalk.h"
#include "InputCheck.h"
#include "Output.h"

#include <sstream>
#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

const DumpLevel kLevels[] = {eEventLevel, eCountersLevel, eModulesLevel, eAllLevel};

/// The level's name into its number, which CLI11 then reads into the enumeration.
CLI::Validator LevelName()
{
   return CLI::Validator(
      [](std::string& text) -> std::string {
         for (DumpLevel level : kLevels)
            if (text == DumpLevelName(level)) {
               text = std::to_string(static_cast<int>(level));
               return "";
            }
         return "'" + text + "' is none of event, counters, modules, all";
      },
      "");
}

class DumpCommand : public Command {
public:
   const char* Name() const override { return "dump"; }
   const char* Summary() const override { return "The members of events, down to a level of detail"; }

   void Define(CLI::App& command) override
   {
      command.add_option("FILE", fOperands, "Event files, read in this order; a last operand POSITION is -e POSITION")
         ->required()
         ->type_name("");
      fSelection.Define(command);
      fLevelOption =
         command
            .add_option("-l,--level", fLevel, "How far down: event, counters, modules (without sample streams), all")
            ->transform(LevelName())
            ->type_name("LEVEL")
            ->default_str("all");
      command.add_flag("--json", fJson,
                       "One line of ROOT's JSON per event, cut to the level, that TBufferJSON::FromJSON reads back");
      command.footer("Without a choice of events, the first one only (-e : for all of them). A choice by\n"
                     "--trigger or --counter alone that takes more than one event needs -e or --level: each\n"
                     "event in full is thousands of lines.\n\n" +
                     Examples({"mdevent dump run.root 3", "mdevent dump -e 1:5 --level counters run.root",
                               "mdevent dump --trigger T3 --level event run1.root run2.root",
                               "mdevent dump -e : run.root", "mdevent dump --json -e 4 run.root"}));
   }

   int Run(Output& output) override
   {
      std::vector<std::string> files = fOperands;
      // `dump FILE POSITION`, the command's first form, stays: a last operand that is a whole number and
      // no file is the position.
      if (files.size() > 1 && files.back().find_first_not_of("0123456789") == std::string::npos &&
          FindProblem(files.back()) == "no such file") {
         const std::string problem = fSelection.AddPositions(files.back());
         if (!problem.empty()) {
            output.Error("POSITION: " + problem + " (see mdevent dump --help)");
            return eBadUsage;
         }
         files.pop_back();
      }
      // Without a choice, the first event only, as podio-dump shows its first entry: a day's file in full
      // would be millions of lines. Several events in full are dumped when they are asked for by name.
      const bool firstOnly = fSelection.ChoosesNothing();
      if (!firstOnly && fSelection.TakesEveryPosition() && fLevelOption->count() == 0 &&
          ChosenEvents(files, output, 2) > 1) {
         output.Error("dump: --trigger and --counter choose more than one event here; give their positions with -e "
                      "(-e : for all of them) or a --level (event, counters, modules, all)");
         return eBadUsage;
      }
      EventWalk walk(files, fSelection, output);
      walk.SetFileCheck(CopyCheck);
      const bool severalFiles = files.size() > 1;
      unsigned int dumped = 0;
      const int status = walk.VisitEvents([&](const Place& place, Event& event) {
         if (fJson) {
            CutToLevel(event, fLevel);
            PrintEventJson(event, output.Data());
         } else {
            PrintEventTree(event, fLevel, output.Data(), severalFiles ? place.fFile : nullptr);
         }
         output.Flush();
         ++dumped;
         return !firstOnly;
      });
      if (firstOnly && dumped == 1 && walk.Positions() > 1)
         output.Error("dump: the first event only; -e : for all of them, -e 2:9 for some");
      return status;
   }

private:
   /// How many events the selection takes in `files`, counted up to `enough`, reading only the keys
   /// unless the selection needs the events.
   unsigned int ChosenEvents(const std::vector<std::string>& files, const Output& output, unsigned int enough)
   {
      std::ostringstream nowhere;
      Output quiet(output.Program(), nowhere, nowhere); // the walk that dumps reports what this one finds
      EventWalk walk(files, fSelection, quiet);
      unsigned int chosen = 0;
      walk.VisitKeys([&](const Place&) { return ++chosen < enough; });
      return chosen;
   }

   std::vector<std::string> fOperands;
   Selection fSelection;
   DumpLevel fLevel = eAllLevel;
   CLI::Option* fLevelOption = nullptr;
   bool fJson = false;
};

} // namespace

std::unique_ptr<Command> MakeDumpCommand()
{
   return std::unique_ptr<Command>(new DumpCommand);
}

} // namespace tools
} // namespace md
