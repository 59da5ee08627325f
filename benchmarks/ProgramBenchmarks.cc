// The programs with and without --threads, on a file of md-acquire's events: mdevent merge and convert
// with 8 threads, md-acquire with 4. Each run is a process of its own (this build's programs, beside
// this one), bound to the variant's cores.

#include "BenchmarkKit.h"
#include "Figures.h"
#include "Publication.h"

#include "EventSynthesizer.h"
#include "MdFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <limits.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace md {
namespace bench {

namespace {

// Used both for the input file and for the --events argument of md-acquire, so that all the
// programs handle the same number of events.
const unsigned int kAcquiredEvents = 10000;

/// The folder of this program, where the build puts the others.
std::string ProgramFolder()
{
   char path[PATH_MAX];
   // readlink adds no terminating zero, so the string is built from the returned length.
   const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
   if (length <= 0)
      throw std::runtime_error("cannot find this program in /proc/self/exe");
   const std::string self(path, static_cast<std::size_t>(length));
   return self.substr(0, self.rfind('/'));
}

std::string Quoted(const std::string& word)
{
   // Single quotes keep the shell from expanding anything in the word. A quote inside it closes
   // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
   std::string quoted = "'";
   for (char c : word)
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
   return quoted + "'";
}

/// Runs one of this build's programs with `arguments`, its output thrown away.
void RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
   std::string command = Quoted(ProgramFolder() + "/" + program);
   for (const std::string& argument : arguments)
      command += " " + Quoted(argument);
   // Only standard output is discarded; error messages of the program still reach the terminal.
   command += " > /dev/null";
   if (std::system(command.c_str()) != 0)
      throw std::runtime_error("failed: " + command);
}

/// md-acquire's events, written once: what merge and convert read.
const ScratchFile& AcquiredFile()
{
   static ScratchFile file("acquired");
   // The initialiser runs once, at the first call, and uses `file`, which therefore has to be
   // declared before it. If closing the file fails, the false result is kept, and later calls
   // throw without writing again.
   static const bool written = [] {
      File out(file.c_str(), File::eRecreate);
      out.SetThreads(4);
      EventSynthesizer synthesizer(1);
      for (unsigned int i = 0; i < kAcquiredEvents; ++i) {
         Event event;
         synthesizer.Fill(event);
         out.Write(event);
      }
      return out.Close() == File::eOk;
   }();
   if (!written)
      throw std::runtime_error("cannot write the events of md-acquire");
   return file;
}

void ProgramsWithThreads(benchmark::State& state)
{
   // Fetched before the rounds start, so that writing the input is not part of a measured run.
   const ScratchFile& input = AcquiredFile();
   state.SetLabel(Count(kAcquiredEvents) + " events of md-acquire --seed 1, " + Megabytes(input.Size()));
   ScratchFile merged("merged"), converted("converted"), acquired("acquired-again");
   const std::string& in = input.Path();
   const unsigned int most = static_cast<unsigned int>(Cores::Chosen().size());
   const std::string eight = std::to_string(std::min(8u, most));
   // One core fewer than chosen is the limit here, while merge and convert may take them all: 8
   // cores give 8 and 4 threads, 4 cores give 4 and 3.
   const std::string four = std::to_string(std::min(4u, most - 1));
   const std::string events = std::to_string(kAcquiredEvents);
   // The lambdas capture by reference, so the scratch files and argument strings have to outlive
   // `rounds`. The number that ends a variant is its share of cores. md-acquire has 2 without
   // --threads and up to 6 with it, which is those 2 plus the 4 threads asked for.
   PairedRounds rounds({
      {"merge", [&] { RunProgram("mdevent", {"merge", "-q", "-f", in, "-o", merged.Path()}); }},
      {"merge, threads",
       [&] { RunProgram("mdevent", {"merge", "-q", "-f", "--threads", eight, in, "-o", merged.Path()}); },
       {},
       std::min(8u, most)},
      {"convert", [&] { RunProgram("mdevent", {"convert", "-q", "-f", in, "-o", converted.Path()}); }},
      {"convert, threads",
       [&] { RunProgram("mdevent", {"convert", "-q", "-f", "--threads", eight, in, "-o", converted.Path()}); },
       {},
       std::min(8u, most)},
      {"md-acquire", [&] { RunProgram("md-acquire", {"-q", "--events", events, acquired.Path()}); }, {}, 2},
      {"md-acquire, threads",
       [&] { RunProgram("md-acquire", {"-q", "--threads", four, "--events", events, acquired.Path()}); },
       {},
       std::min(6u, most)},
   });
   rounds.Run(state, 0);
   // The last two arguments repeat variant names from the list above, the measured one first and
   // its baseline second; renaming a variant means changing them too.
   rounds.Speed(state, "merge_speed", "merge, threads", "merge");
   rounds.Speed(state, "convert_speed", "convert, threads", "convert");
   rounds.Speed(state, "acquire_speed", "md-acquire, threads", "md-acquire");
}

} // namespace

void RegisterPrograms(const Settings& settings)
{
   // With manual time the benchmark library takes the durations reported through the state instead
   // of its own clock, and the fixed iteration count sets the number of rounds.
   benchmark::RegisterBenchmark("Programs", ProgramsWithThreads)
      ->UseManualTime()
      ->Iterations(settings.fParallelRounds)
      ->Unit(benchmark::kSecond);
   // The last two strings repeat the registered benchmark name and a counter name set in
   // ProgramsWithThreads, so they have to change together.
   Publish({"figures",
            {"`mdevent merge --threads 8`: speed", "`mdevent merge` (no helpers)", "{data}"},
            "8 threads",
            "Programs",
            "merge_speed"});
   Publish({"figures",
            {"`mdevent convert --threads 8`: speed", "`mdevent convert` (no helpers)", "{data}"},
            "8 threads",
            "Programs",
            "convert_speed"});
   Publish({"figures",
            {"`md-acquire --threads 4`: speed", "`md-acquire` (no helpers)", "{data}"},
            "4 threads",
            "Programs",
            "acquire_speed"});
}

} // namespace bench
} // namespace md
