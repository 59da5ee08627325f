#ifndef MD_TOOLS_COMMAND_H
#define MD_TOOLS_COMMAND_H

#include <CLI/CLI.hpp>

#include <memory>

namespace md {
namespace tools {

class Output;

/// One subcommand of mdevent (`mdevent ls ...`). mdevent makes the subcommand's CLI11 App with the
/// command's name and summary and hands it to Define, where the command declares its options, its
/// help footer (with examples) and its operands, binding them to its own members; once the line is
/// parsed, mdevent calls Run of the chosen command alone.
///
/// A new subcommand is a source tools/commands/<Name>Command.cc that defines a class derived from
/// this one and `std::unique_ptr<Command> Make<Name>Command()`, plus its line in CommandList.h.
class Command {
public:
   virtual ~Command() = default;

   /// The word that calls it, e.g. "ls".
   virtual const char* Name() const = 0;
   /// One line for mdevent's list of commands.
   virtual const char* Summary() const = 0;
   virtual void Define(CLI::App& command) = 0;
   /// Does the work; returns the exit status (ExitStatus of CommandLine.h).
   virtual int Run(Output& output) = 0;
};

} // namespace tools
} // namespace md

#endif
