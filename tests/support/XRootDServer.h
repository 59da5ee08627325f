#ifndef MD_TESTS_XROOTD_SERVER_H
#define MD_TESTS_XROOTD_SERVER_H

// The tests' XRootD server (tests/support/xrootd_fixture.py), seen from C++, and the delaying relay.
//
// CTest's fixture (support.xrootd_start, support.xrootd_stop) starts one server for every test that
// requires it and writes a state file; MDEVENT_XROOTD_STATE in the environment, or the path compiled
// in, names that file. A test program run by hand, outside CTest, starts a server of its own the first
// time one is asked for, and stops it at exit. The server serves its data folder as /data: a file
// written at Path(name) is read through Url(name), root://127.0.0.1:PORT//data/NAME.
//
//    const md::test::XRootDServer* server = md::test::XRootDServer::Shared();
//    MD_REQUIRE_XROOTD(server);      // skips where no server can be installed here, with the reason
//    md::test::RemoteFile file(*server, "events");
//    ... write file.Path(), read file.Url() ...

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace md {
namespace test {

class XRootDServer {
public:
   /// The server of this test run, read from (or, outside CTest, started for) its state file.
   static const XRootDServer* Shared()
   {
      static const XRootDServer server = Find();
      return &server;
   }

   /// True when the server runs; otherwise Skip() tells whether the tests skip (no server can be
   /// installed here) or fail (one should have started), and Reason() says why.
   bool Running() const { return fStatus == "running"; }
   bool Skip() const { return fStatus == "unavailable"; }
   const std::string& Reason() const { return fReason; }

   unsigned Port() const { return fPort; }
   /// root://127.0.0.1:PORT//data/NAME, through `port` when given (a relay's).
   std::string Url(const std::string& name, unsigned port = 0) const
   {
      return "root://127.0.0.1:" + std::to_string(port ? port : fPort) + "//data/" + name;
   }
   /// The local path of the file that Url(name) names.
   std::string Path(const std::string& name) const { return fData + "/" + name; }

private:
   XRootDServer() = default;

   static std::string StateFile()
   {
      const char* state = std::getenv("MDEVENT_XROOTD_STATE");
      return state && *state ? state : MDEVENT_XROOTD_STATE;
   }

   static XRootDServer Find()
   {
      std::string state = StateFile();
      if (!std::ifstream(state)) {
         // Not run by CTest: a server of this process's own, stopped at exit.
         static std::string own = "/tmp/mdevent-xrootd-state." + std::to_string(::getpid());
         state = own;
         const std::string start =
            std::string("'") + MDEVENT_PYTHON3 + "' '" + MDEVENT_XROOTD_FIXTURE + "' start '" + state + "' >&2";
         if (std::system(start.c_str()) != 0) {
            XRootDServer failed;
            failed.fStatus = "failed";
            failed.fReason = "the XRootD server did not start (" + start + ")";
            return failed;
         }
         std::atexit([] {
            const std::string stop =
               std::string("'") + MDEVENT_PYTHON3 + "' '" + MDEVENT_XROOTD_FIXTURE + "' stop '" + own + "'";
            if (std::system(stop.c_str()) != 0)
               std::fprintf(stderr, "could not stop the tests' XRootD server (%s)\n", own.c_str());
         });
      }
      return Read(state);
   }

   static XRootDServer Read(const std::string& path)
   {
      std::map<std::string, std::string> values;
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) {
         const auto equals = line.find('=');
         if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
      }
      XRootDServer server;
      server.fStatus = values["status"];
      server.fReason = values["reason"];
      server.fData = values["data"];
      server.fPort = values["port"].empty() ? 0 : static_cast<unsigned>(std::stoul(values["port"]));
      if (server.fStatus.empty())
         server.fReason = "no XRootD server's state in " + path;
      return server;
   }

   std::string fStatus;
   std::string fReason;
   std::string fData;
   unsigned fPort = 0;
};

/// In a GoogleTest case: skips it where no XRootD server can be installed, fails it where the server did
/// not start.
#define MD_REQUIRE_XROOTD(server)                                                                                      \
   do {                                                                                                                \
      if ((server)->Skip())                                                                                            \
         GTEST_SKIP() << "no XRootD server: " << (server)->Reason();                                                   \
      ASSERT_TRUE((server)->Running()) << (server)->Reason();                                                          \
   } while (false)

/// A file of the server's data folder, unique to this process, removed when the guard goes: written at
/// Path(), read through Url().
class RemoteFile {
public:
   RemoteFile(const XRootDServer& server, const std::string& stem)
      : fServer(server), fName(stem + "." + std::to_string(::getpid()) + "." + std::to_string(Next()) + ".root")
   {
      std::remove(Path().c_str());
   }
   ~RemoteFile() { std::remove(Path().c_str()); }
   RemoteFile(const RemoteFile&) = delete;
   RemoteFile& operator=(const RemoteFile&) = delete;

   const std::string& Name() const { return fName; }
   std::string Path() const { return fServer.Path(fName); }
   std::string Url(unsigned port = 0) const { return fServer.Url(fName, port); }
   /// Makes the file readable by the server's user, whatever this process's umask made it.
   void Publish() const { ::chmod(Path().c_str(), 0644); }

private:
   static unsigned Next()
   {
      static unsigned counter = 0;
      return ++counter;
   }

   const XRootDServer& fServer;
   std::string fName;
};

/// The delaying relay of tests/support/xrootd_fixture.py in a process of its own: connections to
/// 127.0.0.1:Port() reach 127.0.0.1:target, every round trip `delayMs` milliseconds later (0: as fast
/// as it relays). The relay stops when this object goes (or this process ends: it watches its input).
class DelayRelay {
public:
   DelayRelay(unsigned target, double delayMs)
   {
      int toRelay[2];
      int fromRelay[2];
      if (::pipe(toRelay) != 0 || ::pipe(fromRelay) != 0)
         return;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, toRelay[0], 0);
      posix_spawn_file_actions_adddup2(&actions, fromRelay[1], 1);
      posix_spawn_file_actions_addclose(&actions, toRelay[1]);
      posix_spawn_file_actions_addclose(&actions, fromRelay[0]);
      const std::string port = std::to_string(target);
      const std::string delay = std::to_string(delayMs);
      const char* argv[] = {MDEVENT_PYTHON3, MDEVENT_XROOTD_FIXTURE, "relay",       "--port",
                            port.c_str(),    "--delay-ms",           delay.c_str(), nullptr};
      const int spawned = posix_spawn(&fPid, MDEVENT_PYTHON3, &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      ::close(toRelay[0]);
      ::close(fromRelay[1]);
      fInput = toRelay[1];
      if (spawned != 0) {
         fPid = -1;
         ::close(fromRelay[0]);
         return;
      }
      std::string line;
      char c = 0;
      while (::read(fromRelay[0], &c, 1) == 1 && c != '\n')
         line += c;
      ::close(fromRelay[0]);
      fPort = line.empty() ? 0 : static_cast<unsigned>(std::stoul(line));
   }
   ~DelayRelay()
   {
      if (fPid > 0)
         ::kill(fPid, SIGCONT);
      if (fInput >= 0)
         ::close(fInput);
      if (fPid > 0) {
         int status = 0;
         ::waitpid(fPid, &status, 0);
      }
   }
   DelayRelay(const DelayRelay&) = delete;
   DelayRelay& operator=(const DelayRelay&) = delete;

   /// The port to connect to; 0 when the relay did not start.
   unsigned Port() const { return fPort; }
   /// Stops the relay in its tracks, connections and all, as a server that no longer answers; Thaw()
   /// lets it go on.
   void Freeze() const { ::kill(fPid, SIGSTOP); }
   void Thaw() const { ::kill(fPid, SIGCONT); }

private:
   pid_t fPid = -1;
   int fInput = -1;
   unsigned fPort = 0;
};

} // namespace test
} // namespace md

#endif
