// Opens the fuzzer's bytes as an event file through md::File and walks it every way a reader can:
// NumberOfEvents, ReadNext to the end, Read at every position and one past the last.

#include "MdFile.h"

#include <TError.h>
#include <TSystem.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Read walks from the first key every time; a damaged key list may claim far more keys than a file
// of the fuzzer's sizes can hold.
const unsigned int kMaxPositions = 2000;

std::string gPath;

bool WriteFile(const std::uint8_t* data, std::size_t size)
{
   std::FILE* out = std::fopen(gPath.c_str(), "wb");
   if (!out)
      return false;
   const bool written = std::fwrite(data, 1, size, out) == size;
   return std::fclose(out) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   // ROOT's signal handlers would take a crash away from the sanitizers and the fuzzer, and start a
   // debugger; resetting them puts back the handlers that were there before ROOT's.
   gSystem->ResetSignals();
   // Nearly every input is a damaged file, and ROOT says so at length; the fuzzer's time is better spent.
   gErrorIgnoreLevel = kFatal;
   const char* folder = std::getenv("TMPDIR");
   gPath = std::string(folder && *folder ? folder : "/tmp") + "/md-fuzz-file." + std::to_string(::getpid()) + ".root";
   std::atexit([] { std::remove(gPath.c_str()); });
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   if (!WriteFile(data, size))
      std::abort(); // the fuzzer cannot do its work without a scratch file
   md::File file(gPath.c_str(), md::File::eRead);
   const unsigned int events = file.NumberOfEvents();
   const unsigned int positions = events < kMaxPositions ? events + 1 : kMaxPositions;
   md::Event event;
   for (unsigned int call = 1; call <= positions && file.ReadNext(event) != md::File::eEnd; ++call) {
   }
   for (unsigned int position = 1; position <= positions && file.Read(event, position) != md::File::eEnd; ++position) {
   }
   return 0;
}
