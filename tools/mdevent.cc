// mdevent: looks into event files from the command line, git-style: `mdevent <command> ...`, one source
// per command under commands/, listed in commands/CommandList.h.

#include "CommandLine.h"
#include "Output.h"
#include "commands/Command.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace md {
namespace tools {
// Every entry in CommandList.h is expanded twice: here into a factory declaration, and in
// MakeCommands into a call to that factory. An entry Foo therefore needs a MakeFooCommand defined
// in md::tools, or the program does not link.
#define MDEVENT_COMMAND(Name) std::unique_ptr<Command> Make##Name##Command();
#include "commands/CommandList.h"
#undef MDEVENT_COMMAND
} // namespace tools
} // namespace md

namespace {

using md::tools::Command;

std::vector<std::unique_ptr<Command>> MakeCommands()
{
   std::vector<std::unique_ptr<Command>> commands;
#define MDEVENT_COMMAND(Name) commands.push_back(md::tools::Make##Name##Command());
#include "commands/CommandList.h"
#undef MDEVENT_COMMAND
   return commands;
}

const char* const kFooter = "Positions count from 1 over all the files given, in order, as md::File reads them.\n"
                            "Exit status: 0 success, 1 a file, position or write that failed, 2 bad usage.\n"
                            "\n"
                            "See `mdevent COMMAND --help` for the options of each command.\n";

/// A first word that names no command gets its own message rather than CLI11's list of extra arguments.
bool NamesACommand(const std::string& word, const std::vector<std::unique_ptr<Command>>& commands)
{
   // "help" is tested separately because Main adds it straight to the CLI11 app, so it has no
   // Command object in the list.
   return word == "help" ||
          std::any_of(commands.begin(), commands.end(),
                      [&word](const std::unique_ptr<Command>& command) { return word == command->Name(); });
}

int Main(int argc, char** argv)
{
   CLI::App app("Looks into event files and works on their events, one command for each task below.", "mdevent");
   md::tools::SetUpProgram(app);
   // Exactly one subcommand must be given, which is what lets the callback below stop at the first
   // parsed entry.
   app.require_subcommand(1);

   // This vector owns the commands, while `defined` only borrows pointers to them, so it has to
   // stay alive and unchanged until the chosen command has run.
   std::vector<std::unique_ptr<Command>> commands = MakeCommands();
   std::vector<std::pair<CLI::App*, Command*>> defined;
   for (const std::unique_ptr<Command>& command : commands) {
      CLI::App* subcommand = app.add_subcommand(command->Name(), command->Summary());
      command->Define(*subcommand);
      defined.emplace_back(subcommand, command.get());
   }
   // CLI11 writes into this variable while parsing, so it stays empty when `help` is given without
   // COMMAND.
   std::string helpTopic;
   CLI::App* help = app.add_subcommand("help", "This help, or with COMMAND that command's help");
   help->add_option("COMMAND", helpTopic, "A command");
   app.footer(kFooter);

   // This runs before CLI11 parses anything. A first word starting with '-', such as --help, is
   // left to the parser, while an empty first argument counts as an unknown command.
   if (argc > 1 && argv[1][0] != '-' && !NamesACommand(argv[1], commands)) {
      std::cerr << "mdevent: unknown command '" << argv[1] << "' (see mdevent --help)" << std::endl;
      return md::tools::eBadUsage;
   }

   // The callback relies on parsed() and helpTopic, so it gives the right answer only once the
   // arguments have been parsed.
   return md::tools::RunProgram(app, argc, argv, [&]() -> int {
      if (help->parsed()) {
         if (helpTopic.empty()) {
            std::cout << app.help();
            return md::tools::eSuccess;
         }
         for (const std::pair<CLI::App*, Command*>& entry : defined)
            if (helpTopic == entry.second->Name()) {
               // The argument is put before the subcommand's own name, so the usage line shows the
               // full `mdevent COMMAND` form.
               std::cout << entry.first->help("mdevent");
               return md::tools::eSuccess;
            }
         std::cerr << "mdevent: no command '" << helpTopic << "' (see mdevent --help)" << std::endl;
         return md::tools::eBadUsage;
      }
      md::tools::Output output("mdevent");
      for (const std::pair<CLI::App*, Command*>& entry : defined)
         if (entry.first->parsed())
            return entry.second->Run(output);
      return md::tools::eBadUsage; // require_subcommand(1) leaves no other way
   });
}

} // namespace

int main(int argc, char** argv)
{
   // The try block also covers the setup in Main, where CLI11 throws if, for example, two
   // subcommands share a name.
   try {
      return Main(argc, argv);
   } catch (...) {
      return md::tools::EndOnException("mdevent");
   }
}
