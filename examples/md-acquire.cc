// Acquisition as the detector's programs do it: build events in memory, append them to a file.

#include "EventSynthesizer.h"
#include "MdFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const char* const kUsage = "usage: md-acquire [--events N] [--seed S] [--update] FILE\n"
                           "Writes N synthetic events (default 10, RNG seed S, default 1) to FILE,\n"
                           "replacing it, or appending to it with --update.\n";

struct Options {
   unsigned long fEvents = 10;
   std::uint64_t fSeed = 1;
   bool fUpdate = false;
   std::string fFile;
};

int BadUsage(const std::string& why)
{
   std::cerr << "md-acquire: " << why << " (try --help)" << std::endl;
   return 2;
}

bool ParseNumber(const char* text, unsigned long long& value)
{
   if (!text || !*text || *text == '-' || *text == '+')
      return false;
   char* end = nullptr;
   errno = 0;
   value = std::strtoull(text, &end, 10);
   return errno == 0 && *end == '\0';
}

/// 0 when the options are usable, 2 on bad usage; -1 when only help was asked for.
int Parse(int argc, char** argv, Options& options)
{
   for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      unsigned long long value = 0;
      if (arg == "--help" || arg == "-h") {
         std::cout << kUsage;
         return -1;
      } else if (arg == "--update") {
         options.fUpdate = true;
      } else if (arg == "--events" || arg == "--seed") {
         if (i + 1 >= argc || !ParseNumber(argv[i + 1], value))
            return BadUsage(arg + " needs a non-negative whole number");
         ++i;
         if (arg == "--events")
            options.fEvents = static_cast<unsigned long>(value);
         else
            options.fSeed = value;
      } else if (arg.size() > 1 && arg[0] == '-') {
         return BadUsage("unknown option " + arg);
      } else if (!options.fFile.empty()) {
         return BadUsage("only one FILE is written");
      } else {
         options.fFile = arg;
      }
   }
   return options.fFile.empty() ? BadUsage("no FILE given") : 0;
}

int Acquire(const Options& options)
{
   md::File file;
   const md::File::Mode mode = options.fUpdate ? md::File::eUpdate : md::File::eRecreate;
   if (file.Open(options.fFile.c_str(), mode) != md::File::eOk) {
      std::cerr << "md-acquire: cannot open " << options.fFile << " for writing" << std::endl;
      return 1;
   }
   const Long64_t bytesBefore = file.GetBytesWritten();
   EventSynthesizer synthesizer(options.fSeed);
   for (unsigned long i = 0; i < options.fEvents; ++i) {
      md::Event event;
      synthesizer.Fill(event);
      if (file.Write(event) != md::File::eOk) {
         std::cerr << "md-acquire: writing event " << i + 1 << " to " << options.fFile << " failed" << std::endl;
         return 1;
      }
   }
   // The bytes count once the file is closed: ROOT writes its key list and streamer infos last.
   file.Close();
   std::cout << "md-acquire: wrote " << options.fEvents << " events to " << options.fFile << ", "
             << file.GetBytesWritten() - bytesBefore << " bytes" << std::endl;
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   Options options;
   const int parsed = Parse(argc, argv, options);
   if (parsed != 0)
      return parsed < 0 ? 0 : parsed;
   return Acquire(options);
}
