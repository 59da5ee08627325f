#include "MdParallel.h"

#include "MdFile.h"
#include "MdFileName.h"
#include "detail/ErrorLine.h"

#include <TDirectory.h>
#include <TROOT.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace md {

namespace {

/// The state that the threads of one ForEachEvent call share: the next file to take, the stop signal and
/// the first exception.
class Walk {
public:
   Walk(const std::vector<std::string>& files, const EventCallable& onEvent, const FileCallable& onFileDone)
      : fFiles(files), fOnEvent(onEvent), fOnFileDone(onFileDone)
   {
   }

   /// The work of one thread: files, one after the other, until none is left or the walk stops.
   void Run(unsigned int slot) noexcept
   {
      try {
         Event event;
         for (std::size_t file; TakeFile(file);)
            ReadFile(file, slot, event);
      } catch (...) {
         Stop(std::current_exception());
      }
   }

   void Stop(std::exception_ptr error) noexcept
   {
      {
         const std::lock_guard<std::mutex> guard(fErrorLock);
         if (!fError)
            fError = error;
      }
      fStop = true;
   }

   /// After every thread has been joined: rethrows the first exception, or tells whether all was read.
   bool Finish()
   {
      if (fError)
         std::rethrow_exception(fError);
      return fAllRead;
   }

private:
   bool TakeFile(std::size_t& file)
   {
      if (fStop)
         return false;
      file = fNext++;
      return file < fFiles.size();
   }

   void ReadFile(std::size_t index, unsigned int slot, Event& event)
   {
      FileSummary summary;
      summary.fFile = index;
      summary.fSlot = slot;
      File file;
      summary.fOpened = file.Open(fFiles[index].c_str(), File::eRead) == File::eOk;
      if (!summary.fOpened)
         summary.fProblem = LastOpeningProblem();
      if (summary.fOpened) {
         for (;;) {
            if (fStop)
               return;
            const int result = file.ReadNext(event);
            if (result == File::eEnd)
               break;
            // ReadNext raises the counter once per position, so the counter is the position.
            const unsigned int position = static_cast<unsigned int>(file.GetCycle());
            summary.fPositions = position;
            if (result == File::eOk)
               fOnEvent(event, index, position, slot);
            else
               summary.fEmpty.push_back(position);
         }
      }
      if (!summary.fOpened || !summary.fEmpty.empty())
         fAllRead = false;
      const std::lock_guard<std::mutex> guard(fReportLock);
      fOnFileDone(summary);
   }

   const std::vector<std::string>& fFiles;
   const EventCallable& fOnEvent;
   const FileCallable& fOnFileDone;
   std::atomic<std::size_t> fNext{0};
   std::atomic<bool> fStop{false};
   std::atomic<bool> fAllRead{true};
   std::mutex fReportLock; ///< One onFileDone call at a time.
   std::mutex fErrorLock;  ///< Guards fError.
   std::exception_ptr fError;
};

unsigned int ThreadsFor(unsigned int asked, std::size_t files)
{
   const unsigned int threads = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
   return static_cast<unsigned int>(std::min<std::size_t>(threads, files));
}

} // namespace

bool ForEachEvent(const std::vector<std::string>& files, unsigned int threads, const EventCallable& onEvent)
{
   const FileCallable reportEmpty = [&files](const FileSummary& summary) {
      // Each line goes out in one piece: other threads may be writing to standard error meanwhile.
      for (unsigned int position : summary.fEmpty)
         detail::WriteErrorLine("No event at position " + std::to_string(position) + " of " + files[summary.fFile]);
   };
   return ForEachEvent(files, threads, onEvent, reportEmpty);
}

bool ForEachEvent(const std::vector<std::string>& files, unsigned int threads, const EventCallable& onEvent,
                  const FileCallable& onFileDone)
{
   const FileCallable ignore = [](const FileSummary&) {};
   Walk walk(files, onEvent, onFileDone ? onFileDone : ignore);
   const unsigned int count = ThreadsFor(threads, files.size());
   if (count > 1)
      ROOT::EnableThreadSafety();

   std::vector<std::thread> helpers;
   try {
      for (unsigned int slot = 1; slot < count; ++slot)
         helpers.emplace_back(&Walk::Run, &walk, slot);
   } catch (...) {
      walk.Stop(std::current_exception()); // the threads already started stop at their next event
   }
   {
      // The helpers' current directories are their own; the calling thread's is changed by its Files.
      const TDirectory::TContext keepCurrentDirectory;
      walk.Run(0);
   }
   for (std::thread& helper : helpers)
      helper.join();
   return walk.Finish();
}

} // namespace md
