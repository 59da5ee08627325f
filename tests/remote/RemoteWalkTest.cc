// Threads that open URLs. ROOT's first opening of a remote file in a process adds its XRootD client's
// settings to the environment (setenv); growing the environment frees the array that a getenv on another
// thread may be walking. The first opening goes alone, and md::ForEachEvent has it happen on the calling
// thread before its other threads start, since they read the environment all the time (an event's time
// stamp goes through the time zone). This program sees every setenv of its process, ROOT's included.

#include "MdCommon/CommonMdEvent.h"
#include "MdFile.h"
#include "MdParallel.h"
#include "XRootDServer.h"

#include <TROOT.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/// A variable that a setenv added to the environment, where and when.
struct Addition {
   std::string fName;
   std::thread::id fThread;
   bool fBeforeAnyEvent;
};

/// The additions since the process started. ROOT's libraries add some while they load, before this
/// program's own globals are constructed, so the list is made at its first use, and never destroyed.
std::vector<Addition>& Additions()
{
   static auto* const additions = new std::vector<Addition>;
   return *additions;
}
std::mutex& AdditionsLock()
{
   static auto* const lock = new std::mutex;
   return *lock;
}
std::atomic<bool> gEventSeen{false};

} // namespace

// The threads of a walk end before the process does, and ROOT never frees what it keeps per thread
// that streamed events: LeakSanitizer reads the suppressions of such programs.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options()
{
   return "print_suppressions=0:suppressions=" MDEVENT_LSAN_THREADS;
}

extern "C" int setenv(const char* name, const char* value, int replace)
{
   using RealSetenv = int (*)(const char*, const char*, int);
   static const RealSetenv real = reinterpret_cast<RealSetenv>(::dlsym(RTLD_NEXT, "setenv"));
   if (name && !std::getenv(name)) {
      const std::lock_guard<std::mutex> guard(AdditionsLock());
      Additions().push_back({name, std::this_thread::get_id(), !gEventSeen});
   }
   return real(name, value, replace);
}

namespace md {
namespace test {
namespace {

/// Writes `count` events into the server's file `remote` and lets the server read it.
void PublishEvents(const RemoteFile& remote, int count)
{
   File out(remote.Path().c_str(), File::eRecreate);
   for (int i = 0; i < count; ++i) {
      Event event;
      ASSERT_EQ(out.Write(event), 0);
   }
   ASSERT_EQ(out.Close(), File::eOk);
   remote.Publish();
}

TEST(RemoteWalk, TheEnvironmentGrowsOnlyOnTheCallingThreadBeforeTheWalkHandsOverAnEvent)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile remote(*server, "walk");
   PublishEvents(remote, 24);
   const std::vector<std::string> urls(6, remote.Url());
   const std::size_t before = Additions().size(); // ROOT's own start-up, on this thread

   std::atomic<unsigned> events{0};
   EXPECT_TRUE(ForEachEvent(urls, 4, [&events](Event&, std::size_t, unsigned int, unsigned int) {
      gEventSeen = true;
      ++events;
   }));

   EXPECT_EQ(events, 6u * 24u);
   const std::lock_guard<std::mutex> guard(AdditionsLock());
   const std::vector<Addition>& additions = Additions();
   ASSERT_GT(additions.size(), before) << "the walk's first remote opening added nothing: nothing was tested";
   for (std::size_t i = before; i < additions.size(); ++i) {
      EXPECT_EQ(additions[i].fThread, std::this_thread::get_id()) << additions[i].fName << " added on another thread";
      EXPECT_TRUE(additions[i].fBeforeAnyEvent) << additions[i].fName << " added while events were being read";
   }
}

TEST(RemoteWalk, ThreadsOpeningTheirFirstUrlsTogetherLeaveTheEnvironmentToOneOfThem)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile remote(*server, "openings");
   PublishEvents(remote, 1);
   const std::size_t before = Additions().size();

   ROOT::EnableThreadSafety();
   std::atomic<unsigned> waiting{8};
   std::atomic<unsigned> opened{0};
   std::vector<std::thread> threads;
   for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] {
         --waiting; // all open at once
         while (waiting > 0)
            std::this_thread::yield();
         File file;
         opened += file.Open(remote.Url().c_str(), File::eRead) == File::eOk ? 1 : 0;
      });
   for (std::thread& thread : threads)
      thread.join();

   EXPECT_EQ(opened, 8u);
   const std::lock_guard<std::mutex> guard(AdditionsLock());
   const std::vector<Addition>& additions = Additions();
   ASSERT_GT(additions.size(), before) << "the first remote opening added nothing: nothing was tested";
   for (std::size_t i = before; i < additions.size(); ++i)
      EXPECT_EQ(additions[i].fThread, additions[before].fThread) << additions[i].fName << " added by a second thread";
}

} // namespace
} // namespace test
} // namespace md
