// mdevent: looks into event files from the command line, git-style: `mdevent <command> ...`.
//
// Exit status: 0 success, 1 a file or position that cannot be read, 2 bad usage.

#include "Dump.h"
#include "InputCheck.h"
#include "Listing.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
   "usage: mdevent <command> [--json] ARGUMENTS\n"
   "\n"
   "commands:\n"
   "  ls [--json] FILE...            one line per event of the files, in reading order, and the total\n"
   "  dump [--json] FILE POSITION    every member of the event at POSITION (from 1) of FILE\n"
   "  help                           this text (also --help)\n"
   "\n"
   "--json writes the same content as JSON through ROOT's TBufferJSON; the JSON of dump\n"
   "reads back into an md::Event with TBufferJSON::FromJSON.\n"
   "Exit status: 0 success, 1 a file or position that cannot be read, 2 bad usage.\n";

const int kUnreadable = 1;
const int kBadUsage = 2;

struct Arguments {
   bool fJson = false;
   bool fHelp = false;
   std::vector<std::string> fOperands;
};

int BadUsage(const std::string& why)
{
   std::cerr << "mdevent: " << why << " (see mdevent --help)" << std::endl;
   return kBadUsage;
}

/// Splits a command's arguments into options and operands; "" or the unknown option.
std::string Split(int argc, char** argv, int first, Arguments& arguments)
{
   bool operandsOnly = false;
   for (int i = first; i < argc; ++i) {
      const std::string arg = argv[i];
      if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-")
         arguments.fOperands.push_back(arg);
      else if (arg == "--")
         operandsOnly = true;
      else if (arg == "--json")
         arguments.fJson = true;
      else if (arg == "--help" || arg == "-h")
         arguments.fHelp = true;
      else
         return arg;
   }
   return "";
}

bool ParsePosition(const std::string& text, unsigned int& position)
{
   if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
      return false;
   errno = 0;
   const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
   if (errno != 0 || value > std::numeric_limits<unsigned int>::max())
      return false;
   position = static_cast<unsigned int>(value);
   return true;
}

/// Checks every file up front, so that one bad file gives one clear line instead of ROOT's messages.
bool AllReadable(const std::vector<std::string>& files)
{
   for (const std::string& file : files) {
      const std::string problem = md::tools::FindProblem(file);
      if (!problem.empty()) {
         std::cerr << "mdevent: " << file << ": " << problem << std::endl;
         return false;
      }
   }
   return true;
}

int List(const Arguments& arguments)
{
   if (arguments.fOperands.empty())
      return BadUsage("ls needs at least one FILE");
   if (!AllReadable(arguments.fOperands))
      return kUnreadable;
   md::tools::ListingTable table;
   const int status = md::tools::ReadListing(arguments.fOperands, table, std::cerr);
   if (arguments.fJson)
      md::tools::PrintListingJson(table, std::cout);
   else
      md::tools::PrintListing(table, std::cout);
   return status;
}

int Dump(const Arguments& arguments)
{
   if (arguments.fOperands.size() != 2)
      return BadUsage("dump needs a FILE and a POSITION");
   unsigned int position = 0;
   if (!ParsePosition(arguments.fOperands[1], position))
      return BadUsage("POSITION must be a whole number, not '" + arguments.fOperands[1] + "'");
   const std::string& file = arguments.fOperands[0];
   if (!AllReadable({file}))
      return kUnreadable;
   md::Event event;
   if (md::tools::ReadEventAt(file, position, event, std::cerr) != 0)
      return kUnreadable;
   if (arguments.fJson)
      md::tools::PrintEventJson(event, std::cout);
   else
      md::tools::PrintEventTree(event, std::cout);
   return 0;
}

int Run(int argc, char** argv)
{
   if (argc < 2)
      return BadUsage("no command given");
   const std::string command = argv[1];
   if (command == "help" || command == "--help" || command == "-h") {
      std::cout << kUsage;
      return 0;
   }
   if (command != "ls" && command != "dump")
      return BadUsage("unknown command '" + command + "'");
   Arguments arguments;
   const std::string unknown = Split(argc, argv, 2, arguments);
   if (!unknown.empty())
      return BadUsage("unknown option '" + unknown + "' for " + command);
   if (arguments.fHelp) {
      std::cout << kUsage;
      return 0;
   }
   return command == "ls" ? List(arguments) : Dump(arguments);
}

} // namespace

int main(int argc, char** argv)
{
   try {
      return Run(argc, argv);
   } catch (const std::exception& error) {
      // A damaged event can make ROOT allocate or index nonsense while reading it.
      std::cerr << "mdevent: cannot read the event data: " << error.what() << std::endl;
      return kUnreadable;
   }
}
