// Analysis as the detector's programs do it: open a list of files, walk the stored events in order, or
// fetch one of them by its position.

#include "MdFile.h"
#include "MdKey.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: md-analyse [--event N] FILE...\n"
                           "Lists every event of the files in order, then the totals; with --event N\n"
                           "only the event at position N (from 1) of the whole sequence.\n";

struct Options {
   unsigned int fPosition = 0; ///< 0: walk every event
   std::vector<std::string> fFiles;
};

struct Totals {
   unsigned long fEvents = 0;
   unsigned long fCounters = 0;
   unsigned long fModules = 0;
   unsigned long fChannels = 0;
   unsigned long fRawSamples = 0;
};

int BadUsage(const std::string& why)
{
   std::cerr << "md-analyse: " << why << " (try --help)" << std::endl;
   return 2;
}

bool ParsePosition(const char* text, unsigned int& position)
{
   if (!text || *text < '0' || *text > '9')
      return false;
   char* end = nullptr;
   errno = 0;
   const unsigned long value = std::strtoul(text, &end, 10);
   position = static_cast<unsigned int>(value);
   return errno == 0 && *end == '\0' && value >= 1 && value == position;
}

/// 0 when the options are usable, 2 on bad usage; -1 when only help was asked for.
int Parse(int argc, char** argv, Options& options)
{
   for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--help" || arg == "-h") {
         std::cout << kUsage;
         return -1;
      } else if (arg == "--event") {
         if (i + 1 >= argc || !ParsePosition(argv[i + 1], options.fPosition))
            return BadUsage("--event needs a position from 1 on");
         ++i;
      } else if (arg.size() > 1 && arg[0] == '-') {
         return BadUsage("unknown option " + arg);
      } else {
         options.fFiles.push_back(arg);
      }
   }
   return options.fFiles.empty() ? BadUsage("no FILE given") : 0;
}

std::size_t CountWords(const std::string& text)
{
   std::istringstream words(text);
   std::size_t count = 0;
   for (std::string word; words >> word;)
      ++count;
   return count;
}

std::string DateOf(const md::Event& event)
{
   std::string date = event.GetUTCdate();
   if (!date.empty() && date.back() == '\n')
      date.pop_back();
   return date;
}

void PrintEvent(unsigned int position, const md::Event& event)
{
   const md::Trigger& trigger = event.GetTrigger();
   std::cout << position << "  " << trigger.GetT3Algorithm() << "  id " << event.GetId() << "  "
             << md::Key::fStringTypes[trigger.Type()] << " level " << trigger.OccupancyLevel() << "  counters "
             << event.CountersSize() << "  " << DateOf(event) << '\n';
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

int WalkAll(md::File& file)
{
   Totals totals;
   int status = 0;
   md::Event event;
   for (unsigned int position = 1;; ++position) {
      const int result = file.ReadNext(event);
      if (result == md::File::eEnd)
         break;
      if (result != md::File::eOk) {
         std::cerr << "md-analyse: position " << position << " holds no event" << std::endl;
         status = 1;
         continue;
      }
      PrintEvent(position, event);
      Count(event, totals);
   }
   std::cout << "total: " << totals.fEvents << " events, " << totals.fCounters << " counters, " << totals.fModules
             << " modules, " << totals.fChannels << " channels, " << totals.fRawSamples << " raw samples" << std::endl;
   return status;
}

int ShowOne(md::File& file, unsigned int position)
{
   md::Event event;
   if (file.Read(event, position) != md::File::eOk) {
      std::cerr << "md-analyse: no event at position " << position << " (the files hold " << file.NumberOfEvents()
                << " keys)" << std::endl;
      return 1;
   }
   PrintEvent(position, event);
   std::cout << std::flush;
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   Options options;
   const int parsed = Parse(argc, argv, options);
   if (parsed != 0)
      return parsed < 0 ? 0 : parsed;

   md::File file(options.fFiles);
   // The File carries on past a file that does not open; an analysis of part of the data would mislead.
   if (CountWords(file.GetFileNames()) != options.fFiles.size()) {
      std::cerr << "md-analyse: not every file could be opened" << std::endl;
      return 1;
   }
   return options.fPosition ? ShowOne(file, options.fPosition) : WalkAll(file);
}
