#ifndef MD_TESTS_FILE_TEST_KIT_H
#define MD_TESTS_FILE_TEST_KIT_H

#include "MdCommon/CommonMdEvent.h"
#include "MdFile.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace md {
namespace test {

/// An event with `counters` counters (identifiers 1..counters) and the given trigger; the T3 second
/// marks it so that a test can tell stored events apart after they were renumbered.
inline Event MakeEvent(unsigned int counters, Trigger::TriggerType type, Trigger::OccLevel level = Trigger::eVoid,
                       int mark = 0)
{
   Event event;
   for (unsigned int i = 1; i <= counters; ++i)
      event.MakeCounter(i)->SetT3Delay(10 * i);
   if (type == Trigger::eOccupancy)
      event.GetTrigger().SetOccupancyLevel(level);
   else
      event.GetTrigger().SetType(type);
   event.GetTrigger().SetT3Sec(mark);
   return event;
}

/// Writes `events` to a new file at `path` through a File of its own, closed before it returns.
inline void WriteFile(const std::string& path, std::vector<Event> events)
{
   File file(path.c_str(), File::eRecreate);
   for (Event& event : events)
      file.Write(event);
}

/// The bytes of the file at `path`, empty when there is none.
inline std::string ReadBytes(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file at `path` by one holding `bytes`.
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
   std::ofstream(path, std::ios::binary) << bytes;
}

/// For the child process of a death test that reads a damaged file: a crash ends it by its own signal
/// (ROOT's handler would first run a debugger for a stack trace), and a hang ends it as SIGALRM after
/// 30 seconds.
inline void EndCrashesAndHangsPlainly()
{
   for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGALRM})
      std::signal(signal, SIG_DFL);
   ::alarm(30);
}

/// The child process of a death test: opens `path` for reading and exits with status 0 when it holds
/// `events` keys.
[[noreturn]] inline void ExitOnEventCount(const std::string& path, unsigned int events)
{
   EndCrashesAndHangsPlainly();
   File file(path.c_str(), File::eRead);
   std::_Exit(file.NumberOfEvents() == events ? 0 : 1);
}

/// Diverts one standard stream into a text for the guard's lifetime; only what the library writes
/// through std::cout or std::cerr lands here, not ROOT's own diagnostics (those go to the descriptor).
class StreamCapture {
public:
   explicit StreamCapture(std::ostream& stream) : fStream(stream), fSaved(stream.rdbuf(fText.rdbuf())) {}
   ~StreamCapture() { fStream.rdbuf(fSaved); }
   StreamCapture(const StreamCapture&) = delete;
   StreamCapture& operator=(const StreamCapture&) = delete;

   std::string Text() const { return fText.str(); }

private:
   std::ostream& fStream;
   std::ostringstream fText;
   std::streambuf* fSaved;
};

} // namespace test
} // namespace md

#endif
