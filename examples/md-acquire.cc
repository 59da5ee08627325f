// Acquisition as the detector's programs do it: build events in memory, append them to a file.

#include "CommandLine.h"
#include "CompressionOption.h"
#include "EventSynthesizer.h"
#include "MdFile.h"
#include "Output.h"
#include "Progress.h"

#include <cstdint>
#include <string>

namespace {

using md::tools::Output;

struct Options {
   unsigned long fEvents = 10;
   std::uint64_t fSeed = 1;
   bool fUpdate = false;
   bool fQuiet = false;
   int fCompression = md::File::kDefaultCompression;
   std::string fFile;
};

void Define(CLI::App& app, Options& options)
{
   app.add_option("FILE", options.fFile, "The file to write")->required()->type_name("");
   app.add_option("--events", options.fEvents, "Number of events to write")
      ->check(md::tools::WholeNumber())
      ->type_name("N")
      ->capture_default_str();
   app.add_option("--seed", options.fSeed, "Seed of the generator: the same seed gives the same events")
      ->check(md::tools::WholeNumber())
      ->type_name("S")
      ->capture_default_str();
   app.add_flag("--update", options.fUpdate, "Append to FILE instead of replacing it");
   md::tools::DefineCompressionOption(app, options.fCompression);
   app.add_flag("-q,--quiet", options.fQuiet, "No progress bar");
   app.footer(md::tools::Examples({"md-acquire events.root", "md-acquire --events 1000 --seed 7 run.root",
                                   "md-acquire --update --events 10 run.root",
                                   "md-acquire --events 1000 --compression zstd run.root"}));
}

int Acquire(const Options& options, Output& output)
{
   md::File file;
   const md::File::Mode mode = options.fUpdate ? md::File::eUpdate : md::File::eRecreate;
   if (file.Open(options.fFile.c_str(), mode, options.fCompression) != md::File::eOk) {
      output.Error("cannot open " + options.fFile + " for writing");
      return md::tools::eFailure;
   }
   const Long64_t bytesBefore = file.GetBytesWritten();
   EventSynthesizer synthesizer(options.fSeed);
   md::tools::Progress progress(options.fEvents, "events", !options.fQuiet);
   output.SetProgress(&progress);
   for (unsigned long i = 0; i < options.fEvents; ++i) {
      md::Event event;
      synthesizer.Fill(event);
      if (file.Write(event) != md::File::eOk) {
         output.Error("writing event " + std::to_string(i + 1) + " to " + options.fFile + " failed");
         return md::tools::eFailure;
      }
      progress.Advance();
   }
   output.SetProgress(nullptr);
   // The bytes count once the file is closed: ROOT writes its key list and streamer infos last.
   if (file.Close() != md::File::eOk) {
      output.Error(options.fFile + " could not be written out completely; reading recovers the events written");
      return md::tools::eFailure;
   }
   output.Line("md-acquire: wrote " + std::to_string(options.fEvents) + " events to " + options.fFile + ", " +
               std::to_string(file.GetBytesWritten() - bytesBefore) + " bytes");
   return md::tools::eSuccess;
}

int Main(int argc, char** argv)
{
   CLI::App app("Writes synthetic events to FILE, replacing it, or appending to it with --update.", "md-acquire");
   md::tools::SetUpProgram(app);
   Options options;
   Define(app, options);
   return md::tools::RunProgram(app, argc, argv, [&options]() -> int {
      Output output("md-acquire");
      return Acquire(options, output);
   });
}

} // namespace

int main(int argc, char** argv)
{
   try {
      return Main(argc, argv);
   } catch (...) {
      return md::tools::EndOnException("md-acquire");
   }
}
