#ifndef MD_TOOLS_COMMAND_LINE_H
#define MD_TOOLS_COMMAND_LINE_H

// The conventions that every program of the project follows on its command line, in one place: CLI11
// parses, help goes to standard output and starts with "usage:", --version names the project's version,
// a usage error is one line on standard error, and the exit statuses below.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace md {
namespace tools {

/// Exit statuses: eFailure for a file, position or write that failed, eBadUsage for a command line that
/// does not parse.
enum ExitStatus { eSuccess = 0, eFailure = 1, eBadUsage = 2 };

/// The project's version, as CMake's project() gives it.
const char* ProjectVersion();

/// Gives `app` the help layout, the --version flag and the usage-error line of the project's programs.
/// Call it before adding subcommands, which inherit the layout.
void SetUpProgram(CLI::App& app);

/// "Examples:" and one indented line per example, for an App's footer.
std::string Examples(std::initializer_list<const char*> lines);

/// Parses the command line into `app`, then runs `body` and returns its status. Help and --version
/// print to standard output and give eSuccess; a usage error gives eBadUsage after one line on standard
/// error. Exceptions from `body` go on to the caller.
int RunProgram(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

/// For a program's main: `try { ... } catch (...) { return EndOnException("mdevent"); }`. Reports the
/// exception being handled on standard error and ends the process at once with eFailure (the source
/// says why it does not return).
int EndOnException(const char* program) noexcept;

/// A validator for a whole decimal number of at least `lowest`: CLI11's own conversion takes "-1" for an
/// unsigned type by wrapping it around, and "010" as octal.
CLI::Validator WholeNumber(unsigned long long lowest = 0);

/// The option --threads N of a program whose work can run on helper threads (md::File::SetThreads),
/// 0 (the default) none; `use` says what they do.
CLI::Option* DefineThreadsOption(CLI::App& app, unsigned int& threads, const std::string& use);

} // namespace tools
} // namespace md

#endif
