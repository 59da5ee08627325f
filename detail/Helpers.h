#ifndef MD_DETAIL_HELPERS_H
#define MD_DETAIL_HELPERS_H

// The threads that an md::File keeps for the work it does beside its caller (File::SetThreads): the
// compression of the events that Write hands over, the decoding of the events ahead of ReadNext.
// Internal to the library, not installed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace md {
namespace detail {

class Helpers {
public:
   /// Starts `threads` threads (at least one), after switching on ROOT's thread safety: the tasks stream
   /// through ROOT's buffers while the caller uses ROOT.
   explicit Helpers(unsigned int threads);
   /// Runs the tasks given so far to their end, then joins the threads.
   ~Helpers();
   Helpers(const Helpers&) = delete;
   Helpers& operator=(const Helpers&) = delete;

   unsigned int Threads() const { return static_cast<unsigned int>(fThreads.size()); }
   /// Hands `task` to the next free thread, tasks in the order given; the future tells when it is done
   /// and carries what it threw.
   std::future<void> Run(std::function<void()> task);

private:
   void Work();

   std::mutex fLock;
   std::condition_variable fWake;
   std::deque<std::packaged_task<void()>> fTasks;
   bool fClosing = false;
   std::vector<std::thread> fThreads;
};

/// How the events of a File's work go to its helpers: an event of kHelperBytes or more serialised is a
/// task of its own; smaller ones gather into one task until they take about that much, or until there
/// are File::kSmallEventsPerTask of them, since one by one they would cost more to hand over than their
/// work takes. It only counts: the events and their order are its user's.
class TaskBatch {
public:
   static constexpr long long kHelperBytes = 16LL * 1024;
   static bool IsSmall(long long bytes) { return bytes < kHelperBytes; }

   /// Counts one more event of `bytes`: true once the batch is full, to be handed over now.
   bool Add(long long bytes);
   std::size_t Events() const { return fEvents; }
   void Clear();

private:
   std::size_t fEvents = 0;
   long long fBytes = 0;
};

} // namespace detail
} // namespace md

#endif
