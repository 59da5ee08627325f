// Acquisition as the detector's programs do it: build events in memory, append them to a file.

#include "CommandLine.h"
#include "CompressionOption.h"
#include "EventQueue.h"
#include "EventSynthesizer.h"
#include "MdFile.h"
#include "Output.h"
#include "Progress.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

using md::tools::Output;

/// Events built ahead of the one being written: enough to ride over the differences between events.
const std::size_t kEventsAhead = 4;

struct Options {
   unsigned long fEvents = 10;
   std::uint64_t fSeed = 1;
   bool fUpdate = false;
   bool fQuiet = false;
   int fCompression = md::File::kDefaultCompression;
   unsigned int fThreads = 0;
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
   app.add_flag("--update", options.fUpdate,
                "Append to FILE instead of replacing it (the new events are numbered from 1 again)");
   md::tools::DefineCompressionOption(app, options.fCompression);
   md::tools::DefineThreadsOption(app, options.fThreads,
                                  "Helper threads that compress the events while the next ones are made; the file "
                                  "is the same");
   app.add_flag("-q,--quiet", options.fQuiet, "No progress bar");
   app.footer(md::tools::Examples({"md-acquire events.root", "md-acquire --events 1000 --seed 7 run.root",
                                   "md-acquire --update --events 10 run.root",
                                   "md-acquire --events 1000 --compression zstd run.root",
                                   "md-acquire --events 100000 --threads 4 run.root"}));
}

/// Builds the events on a thread of its own while the main thread writes them: building and destroying
/// an event cost a quarter of writing it, and they now take no time beside Write's. Only the thread that
/// writes uses ROOT; the builder makes and destroys model objects alone (written events come back to it,
/// so that their memory is freed by the thread that took it). The same seed gives the same events in the
/// same order. Stopping, or destroying the builder, closes the queues, which ends the thread.
class EventBuilder {
public:
   EventBuilder(std::uint64_t seed, unsigned long events)
      : fSynthesizer(seed), fQueue(kEventsAhead), fSpent(std::numeric_limits<std::size_t>::max()),
        fThread([this, events] { Build(events); })
   {
   }
   ~EventBuilder() { Join(); }
   EventBuilder(const EventBuilder&) = delete;
   EventBuilder& operator=(const EventBuilder&) = delete;

   /// The next event, or null after the last.
   std::unique_ptr<md::Event> Next() { return fQueue.Pop(); }
   /// Takes back an event that is written: the builder destroys it, where its memory came from.
   void Recycle(std::unique_ptr<md::Event> event) { fSpent.Push(std::move(event)); }

   /// Ends the thread; an exception it met (memory exhausted) comes out here.
   void Stop()
   {
      Join();
      if (fFailure)
         std::rethrow_exception(std::exchange(fFailure, nullptr));
   }

private:
   void Join()
   {
      fQueue.Close();
      fSpent.Close();
      if (fThread.joinable())
         fThread.join();
   }

   void Build(unsigned long events)
   {
      try {
         for (unsigned long i = 0; i < events; ++i) {
            while (fSpent.TryPop()) {
            }
            std::unique_ptr<md::Event> event(new md::Event);
            fSynthesizer.Fill(*event);
            if (!fQueue.Push(std::move(event)))
               break;
         }
      } catch (...) {
         fFailure = std::current_exception();
      }
      fQueue.Close();
   }

   EventSynthesizer fSynthesizer;
   EventQueue fQueue;
   EventQueue fSpent;
   std::exception_ptr fFailure;
   std::thread fThread; ///< last: it starts once the members it uses are made
};

int Acquire(const Options& options, Output& output)
{
   md::File file;
   const md::File::Mode mode = options.fUpdate ? md::File::eUpdate : md::File::eRecreate;
   if (file.Open(options.fFile.c_str(), mode, options.fCompression) != md::File::eOk) {
      output.Error("cannot open " + options.fFile + " for writing");
      return md::tools::eFailure;
   }
   file.SetThreads(options.fThreads);
   const Long64_t bytesBefore = file.GetBytesWritten();
   const unsigned int eventsBefore = file.NumberOfEvents();
   md::tools::Progress progress(options.fEvents, "events", !options.fQuiet);
   output.SetProgress(&progress);
   EventBuilder builder(options.fSeed, options.fEvents);
   unsigned long written = 0;
   while (std::unique_ptr<md::Event> event = builder.Next()) {
      const int result = file.Write(*event);
      builder.Recycle(std::move(event));
      if (result != md::File::eOk) {
         output.Error("writing event " + std::to_string(written + 1) + " to " + options.fFile + " failed");
         return md::tools::eFailure;
      }
      ++written;
      progress.Advance();
   }
   builder.Stop();
   output.SetProgress(nullptr);
   // The bytes count once the file is closed: ROOT writes its key list and streamer infos last.
   if (file.Close() != md::File::eOk) {
      output.Error(options.fFile + " could not be written out completely; reading recovers the events written");
      return md::tools::eFailure;
   }
   output.Line("md-acquire: wrote " + std::to_string(written) + " events to " + options.fFile + ", " +
               std::to_string(file.GetBytesWritten() - bytesBefore) + " bytes");
   // An md::File numbers what it writes from 1: the appended events repeat the identifiers, and the key
   // names, of the file's first ones.
   if (eventsBefore > 0 && written > 0)
      output.Error("the " + std::to_string(written) +
                   " appended events are numbered from 1 again, like the file's first " + std::to_string(eventsBefore) +
                   "; `mdevent merge " + options.fFile + " -o OUT` numbers them all afresh");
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
