/*
 * Worker threads take tasks from one queue, oldest first, under a lock that also guards the
 * closing flag. Run queues a task and wakes one thread; the destructor wakes them all and joins
 * them.
 */
#include "detail/Helpers.h"

#include "MdFile.h"

#include <TROOT.h>

#include <algorithm>
#include <utility>

namespace md {
namespace detail {

Helpers::Helpers(unsigned int threads)
{
   ROOT::EnableThreadSafety();
   for (unsigned int i = 0; i < std::max(1u, threads); ++i)
      fThreads.emplace_back(&Helpers::Work, this);
}

Helpers::~Helpers()
{
   {
      const std::lock_guard<std::mutex> guard(fLock);
      // Set under the lock, or a thread about to wait could miss the wake-up and join would block
      // for ever.
      fClosing = true;
   }
   fWake.notify_all();
   for (std::thread& thread : fThreads)
      thread.join();
}

std::future<void> Helpers::Run(std::function<void()> task)
{
   std::packaged_task<void()> packaged(std::move(task));
   std::future<void> done = packaged.get_future();
   {
      const std::lock_guard<std::mutex> guard(fLock);
      fTasks.push_back(std::move(packaged));
   }
   fWake.notify_one();
   return done;
}

void Helpers::Work()
{
   for (;;) {
      std::packaged_task<void()> task;
      {
         std::unique_lock<std::mutex> guard(fLock);
         fWake.wait(guard, [this] { return fClosing || !fTasks.empty(); });
         // Closing alone ends no thread: tasks still queued run first.
         if (fTasks.empty())
            return;
         task = std::move(fTasks.front());
         fTasks.pop_front();
      }
      task(); // what the task throws goes into its future
   }
}

bool TaskBatch::Add(long long bytes)
{
   ++fEvents;
   fBytes += bytes;
   // By bytes alone, four events of 4096 reach 16384 and fill the batch.
   return fBytes >= kHelperBytes || fEvents == File::kSmallEventsPerTask;
}

void TaskBatch::Clear()
{
   fEvents = 0;
   fBytes = 0;
}

} // namespace detail
} // namespace md
