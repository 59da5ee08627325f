#ifndef MD_TESTS_TOOLS_PROGRAM_RUN_H
#define MD_TESTS_TOOLS_PROGRAM_RUN_H

// Runs the project's programs as a user would, through the shell, and hands back what they printed.

#include "TempFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace md {
namespace test {

inline std::string Program(const std::string& name)
{
   return std::string("'") + MDEVENT_BIN_DIR + "/" + name + "'";
}

inline std::string Quoted(const std::string& text)
{
   return "'" + text + "'";
}

#ifdef MDEVENT_LSAN_THREADS
/// `command` with LeakSanitizer, in a build that has it, told what ROOT keeps for each thread that
/// streams events and never frees: the program's threads (md-analyse -j, --threads) end before it does.
inline std::string Threaded(const std::string& command)
{
   return "LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0:suppressions=" MDEVENT_LSAN_THREADS
          "\" " +
          command;
}
#endif

inline std::string ReadText(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
   std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> Lines(const std::string& text)
{
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);)
      lines.push_back(line);
   return lines;
}

struct Outcome {
   int fStatus = -1;
   bool fSignalled = false; ///< killed by a signal: a crash, whatever the status
   std::string fOut;
   std::string fErr;
};

inline void Decode(int status, Outcome& outcome)
{
   // A shell that does not exec the program reports its death by signal as status 128 + signal.
   outcome.fSignalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128);
   outcome.fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs a shell command line with its standard streams captured.
inline Outcome Execute(const std::string& commandLine)
{
   TempFile out("stdout");
   TempFile err("stderr");
   const int status = std::system((commandLine + " >'" + out.Path() + "' 2>'" + err.Path() + "'").c_str());
   Outcome outcome;
   Decode(status, outcome);
   outcome.fOut = ReadText(out.Path());
   outcome.fErr = ReadText(err.Path());
   return outcome;
}

/// Runs a shell command line with its standard error on a pseudo-terminal, as on a user's screen, and
/// its standard output into a file (a pipe or file for the program); fErr gets what the terminal showed.
inline Outcome ExecuteOnTerminal(const std::string& commandLine, bool outputToTerminalToo = false)
{
   TempFile out("stdout");
   int master = -1;
   int slave = -1;
   winsize size{};
   size.ws_col = 100;
   size.ws_row = 30;
   Outcome outcome;
   if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
      return outcome;
   const pid_t child = ::fork();
   if (child == 0) {
      ::close(master);
      ::dup2(slave, STDERR_FILENO);
      if (outputToTerminalToo) {
         ::dup2(slave, STDOUT_FILENO);
      } else {
         const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ::dup2(file, STDOUT_FILENO);
      }
      ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
   }
   ::close(slave);
   char buffer[4096];
   for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0)
         outcome.fErr.append(buffer, static_cast<std::size_t>(n));
      else if (n < 0 && errno == EINTR)
         continue;
      else
         break; // EIO once the last holder of the terminal has gone
   }
   ::close(master);
   int status = 0;
   ::waitpid(child, &status, 0);
   Decode(status, outcome);
   outcome.fOut = ReadText(out.Path());
   return outcome;
}

/// Runs a shell command line with its standard output into a pipe and reads the first line from it;
/// `stillRunning` says whether the program had not ended yet when that line arrived (output that waits
/// in a buffer would come only at the end). The rest of the output is read and the program waited for.
inline std::string FirstLineWhileRunning(const std::string& commandLine, bool& stillRunning)
{
   stillRunning = false;
   int pipeEnds[2];
   if (::pipe(pipeEnds) != 0)
      return "";
   const pid_t child = ::fork();
   if (child == 0) {
      ::close(pipeEnds[0]);
      ::dup2(pipeEnds[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      // exec, not a shell's child: the pid waited for is the program's.
      ::execl("/bin/sh", "sh", "-c", ("exec " + commandLine).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
   }
   ::close(pipeEnds[1]);
   std::string line;
   char c = 0;
   while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
      line += c;
   int status = 0;
   stillRunning = ::waitpid(child, &status, WNOHANG) == 0;
   char buffer[4096];
   while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
   }
   ::close(pipeEnds[0]);
   if (stillRunning)
      ::waitpid(child, &status, 0);
   return line;
}

} // namespace test
} // namespace md

#endif
