#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>

namespace md {
namespace tools {

namespace {

/// CLI11's layout with the usage line first, as "usage:", the way Unix programs print it.
class UsageFirstFormatter : public CLI::Formatter {
public:
   UsageFirstFormatter()
   {
      label("Usage", "usage");
      label("Positionals", "Arguments");
      label("OPTIONS", "OPTION...");
   }

   std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
   {
      if (mode == CLI::AppFormatMode::Sub)
         return make_expanded(app);
      std::ostringstream out;
      out << make_usage(app, name) << make_description(app) << make_positionals(app) << make_groups(app, mode)
          << make_subcommands(app, mode) << '\n'
          << make_footer(app);
      return out.str();
   }
};

/// The subcommand that was being parsed when an error came, or the program itself.
const CLI::App* DeepestParsed(const CLI::App& app)
{
   const CLI::App* deepest = &app;
   while (!deepest->get_subcommands().empty())
      deepest = deepest->get_subcommands().front();
   return deepest;
}

/// "mdevent ls" for the subcommand ls of mdevent.
std::string CallName(const CLI::App* app)
{
   std::string name = app->get_name();
   for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
      name.insert(0, parent->get_name() + " ");
   return name;
}

int ReportUsageError(const CLI::App& app, const CLI::ParseError& error)
{
   std::cerr << app.get_name() << ": " << error.what() << " (see " << CallName(DeepestParsed(app)) << " --help)"
             << std::endl;
   return eBadUsage;
}

} // namespace

const char* ProjectVersion()
{
   return MDEVENT_VERSION;
}

void SetUpProgram(CLI::App& app)
{
   app.formatter(std::make_shared<UsageFirstFormatter>());
   app.set_version_flag("--version", app.get_name() + " " + ProjectVersion());
   app.get_formatter()->column_width(28);
}

std::string Examples(std::initializer_list<const char*> lines)
{
   std::string text = "Examples:\n";
   for (const char* line : lines)
      text += std::string("  ") + line + "\n";
   return text;
}

int RunProgram(CLI::App& app, int argc, char** argv, const std::function<int()>& body)
{
   try {
      app.parse(argc, argv);
   } catch (const CLI::CallForHelp& help) {
      return app.exit(help);
   } catch (const CLI::CallForAllHelp& help) {
      return app.exit(help);
   } catch (const CLI::CallForVersion& version) {
      return app.exit(version);
   } catch (const CLI::ParseError& error) {
      return ReportUsageError(app, error);
   }
   return body();
}

int EndOnException(const char* program) noexcept
{
   // A damaged file can make ROOT allocate or index nonsense and throw from deep inside its reading.
   // What ROOT built half-way may stay registered with it (a file in its list of open files), and its
   // teardown at exit would then use it: the process ends here, without that teardown. The work's own
   // objects are gone by now (the exception unwound them), and with them every file it wrote.
   std::fflush(stdout);
   try {
      throw;
   } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: stopped by an error: %s\n", program, error.what());
   } catch (...) {
      std::fprintf(stderr, "%s: stopped by an unknown exception\n", program);
   }
   std::_Exit(eFailure);
}

CLI::Validator WholeNumber(unsigned long long lowest)
{
   return CLI::Validator(
      [lowest](std::string& text) -> std::string {
         if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return "'" + text + "' is not a whole number";
         text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
         if (lowest > 0 && (text == "0" || (text.size() < 20 && std::stoull(text) < lowest)))
            return "'" + text + "' is below " + std::to_string(lowest);
         return "";
      },
      "");
}

CLI::Option* DefineThreadsOption(CLI::App& app, unsigned int& threads, const std::string& use)
{
   return app.add_option("--threads", threads, use + "; 0, the default: none")->check(WholeNumber())->type_name("N");
}

} // namespace tools
} // namespace md
