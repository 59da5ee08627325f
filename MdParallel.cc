#include "MdParallel.h"

#include "MdFile.h"
#include "MdFileName.h"
#include "detail/ErrorLine.h"

#include <TDirectory.h>
#include <TROOT.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace md {

namespace {

/// Ranges a file's positions are cut into per thread of the walk: enough that a thread slowed down by
/// other work on the machine takes fewer of them, few enough that each is worth its start.
const unsigned int kRangesPerThread = 4;

/// A piece of work: opening file fFile (fFirst 0), or reading its positions fFirst to fLast.
struct Task {
   std::size_t fFile = 0;
   unsigned int fFirst = 0;
   unsigned int fLast = 0;
};

/// What the walk keeps of one file of the list. Under the walk's lock, but for the open File, which
/// ranges read through copies of it.
struct FileState {
   std::unique_ptr<File> fOpened; ///< the File that opened it, once it did, until its last range is read
   unsigned int fHolders = 0;     ///< that File and the copies of it that threads hold
   unsigned int fRangesLeft = 0;
   FileSummary fSummary;
};

/// The state that the threads of one ForEachEvent call share: the work not taken yet, the files' state,
/// the stop signal and the first exception.
///
/// The copies of a File share its ROOT file and the count of its holders, which is not atomic: every
/// copy is made and destroyed under fLock, except the last holder of a file, which the thread that
/// lets go of it last destroys on its own, after the lock (closing a file of many keys takes a while).
class Walk {
public:
   Walk(const std::vector<std::string>& files, unsigned int threads, const EventCallable& onEvent,
        const FileCallable& onFileDone)
      : fNames(files), fThreads(threads), fOnEvent(onEvent), fOnFileDone(onFileDone), fFiles(files.size())
   {
      for (std::size_t file = 0; file < files.size(); ++file)
         fTasks.push_back({file, 0, 0});
   }

   /// The work of one thread: tasks, one after the other, until none is left or the walk stops.
   void Run(unsigned int slot) noexcept
   {
      Reader reader;
      try {
         Event event;
         for (Task task; NextTask(slot, task);) {
            if (task.fFirst == 0)
               OpenFile(task.fFile, slot, reader);
            else
               ReadRange(task, slot, event, reader);
         }
      } catch (...) {
         Stop(std::current_exception());
      }
      LetGo(reader);
   }

   /// Before the other threads start: opens the files of the list up to the first URL, in order, on
   /// the calling thread. ROOT's first opening of a remote file puts its client's settings into the
   /// environment (setenv), which frees the array that a getenv on another thread may be reading, and
   /// every thread of the walk reads the environment (an event's time stamp goes through the time zone).
   /// After that opening ROOT only reads the settings.
   void OpenUpToFirstUrl() noexcept
   {
      const auto url = std::find_if(fNames.begin(), fNames.end(), [](const std::string& name) { return IsUrl(name); });
      if (url == fNames.end())
         return;
      const auto firstUrl = static_cast<std::size_t>(url - fNames.begin());
      Reader reader;
      try {
         for (std::size_t index = 0; index <= firstUrl && !fStop; ++index) {
            {
               const std::lock_guard<std::mutex> guard(fLock);
               fTasks.erase(std::find_if(fTasks.begin(), fTasks.end(), [index](const Task& task) {
                  return task.fFile == index && task.fFirst == 0;
               }));
               ++fOpening;
            }
            OpenFile(index, 0, reader);
         }
      } catch (...) {
         Stop(std::current_exception());
      }
      LetGo(reader);
   }

   /// Before the other threads start: the calling thread takes the first task, the first file's opening
   /// (when OpenUpToFirstUrl has not done it). A file's keys are allocated by the thread that opens it,
   /// and the calling thread's heap usually holds memory that its earlier work gave back (an earlier walk,
   /// say), while a thread just started faults in every page of them: in a program that walks a file of
   /// 100,000 keys again, that made its opening take half as long again.
   void TakeCallersTask() { fHasCallersTask = TakeTask(fCallersTask); }

   void Stop(std::exception_ptr error) noexcept
   {
      {
         const std::lock_guard<std::mutex> guard(fLock);
         if (!fError)
            fError = error;
         fStop = true;
      }
      fChanged.notify_all();
   }

   /// After every thread has been joined: rethrows the first exception, or tells whether all was read.
   bool Finish()
   {
      for (FileState& state : fFiles)
         state.fOpened.reset(); // files cut short by an exception
      if (fError)
         std::rethrow_exception(fError);
      return fAllRead;
   }

private:
   /// The copy of one file's File that a thread reads its ranges with, kept from one range of that file to
   /// the next.
   struct Reader {
      std::size_t fFile = 0;
      std::unique_ptr<File> fCopy;
   };

   /// The calling thread's first task, unless the walk stopped meanwhile (its helpers could not all be
   /// started), then the next task.
   bool NextTask(unsigned int slot, Task& task)
   {
      if (slot == 0 && fHasCallersTask) {
         fHasCallersTask = false;
         task = fCallersTask;
         return !fStop;
      }
      return TakeTask(task);
   }

   /// The next task, waiting while files being opened may still add ranges; false when none is left.
   bool TakeTask(Task& task)
   {
      std::unique_lock<std::mutex> guard(fLock);
      fChanged.wait(guard, [this] { return fStop || !fTasks.empty() || fOpening == 0; });
      if (fStop || fTasks.empty())
         return false;
      task = fTasks.front();
      fTasks.pop_front();
      if (task.fFirst == 0)
         ++fOpening;
      return true;
   }

   unsigned int RangesFor(unsigned int positions) const
   {
      return std::max(1u, std::min(positions, fThreads * kRangesPerThread));
   }

   /// Opens a file once for all the threads and hands its ranges out, in their order; they go before the
   /// work on the files after it in the list, so that few files are open at once and the files are done
   /// roughly in their order.
   void OpenFile(std::size_t index, unsigned int slot, Reader& reader)
   {
      std::unique_ptr<File> file(new File);
      const bool opened = file->Open(fNames[index].c_str(), File::eRead) == File::eOk;
      const unsigned int positions = opened ? file->NumberOfPositions() : 0;
      FileState& state = fFiles[index];
      bool done = false;
      {
         const std::lock_guard<std::mutex> guard(fLock);
         --fOpening;
         state.fSummary.fFile = index;
         state.fSummary.fOpened = opened;
         if (!opened)
            state.fSummary.fProblem = LastOpeningProblem();
         state.fSummary.fPositions = positions;
         if (positions > 0) {
            state.fOpened = std::move(file);
            state.fHolders = 1;
            const unsigned int ranges = RangesFor(positions);
            state.fRangesLeft = ranges;
            auto at = std::find_if(fTasks.begin(), fTasks.end(), [index](const Task& t) { return t.fFile > index; });
            for (unsigned int r = 0; r < ranges; ++r)
               at = fTasks.insert(at, {index, r * positions / ranges + 1, (r + 1) * positions / ranges}) + 1;
         } else {
            done = true;
         }
      }
      fChanged.notify_all();
      file.reset(); // a file that did not open, or holds no position
      if (done)
         FileDone(index, slot, reader);
   }

   void ReadRange(const Task& task, unsigned int slot, Event& event, Reader& reader)
   {
      File& file = CopyFor(task.fFile, reader);
      std::vector<unsigned int> empty;
      file.Seek(task.fFirst);
      for (unsigned int position = task.fFirst; position <= task.fLast; ++position) {
         if (fStop)
            return;
         // Seek numbers the events with their positions, as a File over this file alone reads them.
         const int result = file.ReadNext(event);
         if (result == File::eEnd)
            break;
         if (result == File::eOk)
            fOnEvent(event, task.fFile, position, slot);
         else
            empty.push_back(position);
      }
      FileState& state = fFiles[task.fFile];
      bool last = false;
      {
         const std::lock_guard<std::mutex> guard(fLock);
         state.fSummary.fEmpty.insert(state.fSummary.fEmpty.end(), empty.begin(), empty.end());
         last = --state.fRangesLeft == 0;
      }
      if (last)
         FileDone(task.fFile, slot, reader);
   }

   /// The thread's copy of the File of file `index`, made when it had none of that file.
   File& CopyFor(std::size_t index, Reader& reader)
   {
      if (reader.fCopy && reader.fFile == index)
         return *reader.fCopy;
      LetGo(reader);
      const std::lock_guard<std::mutex> guard(fLock);
      FileState& state = fFiles[index];
      reader.fCopy.reset(new File(*state.fOpened));
      reader.fFile = index;
      ++state.fHolders;
      return *reader.fCopy;
   }

   /// Lets go of a holder of file `index`'s File: under the lock, unless it is the last, which closes the
   /// file once the lock is released.
   void Release(std::size_t index, std::unique_ptr<File>& holder)
   {
      std::unique_ptr<File> last;
      {
         const std::lock_guard<std::mutex> guard(fLock);
         if (--fFiles[index].fHolders == 0)
            last = std::move(holder);
         else
            holder.reset();
      }
      last.reset();
   }

   void LetGo(Reader& reader)
   {
      if (reader.fCopy)
         Release(reader.fFile, reader.fCopy);
   }

   /// Once every position of a file has been handed over (or it did not open): its summary, one call at a
   /// time, and the File that opened it goes.
   void FileDone(std::size_t index, unsigned int slot, Reader& reader)
   {
      FileState& state = fFiles[index];
      FileSummary summary;
      {
         const std::lock_guard<std::mutex> guard(fLock);
         summary = state.fSummary;
      }
      summary.fSlot = slot;
      std::sort(summary.fEmpty.begin(), summary.fEmpty.end());
      if (!summary.fOpened || !summary.fEmpty.empty())
         fAllRead = false;
      if (reader.fCopy && reader.fFile == index)
         LetGo(reader);
      if (state.fOpened)
         Release(index, state.fOpened);
      const std::lock_guard<std::mutex> report(fReportLock);
      fOnFileDone(summary);
   }

   const std::vector<std::string>& fNames;
   const unsigned int fThreads;
   const EventCallable& fOnEvent;
   const FileCallable& fOnFileDone;
   std::vector<FileState> fFiles;
   std::mutex fLock; ///< guards the tasks, the files' state, fOpening, fStop's raising and fError
   std::condition_variable fChanged;
   std::deque<Task> fTasks;
   unsigned int fOpening = 0; ///< files being opened, which may add ranges
   std::atomic<bool> fStop{false};
   std::atomic<bool> fAllRead{true};
   std::mutex fReportLock; ///< one onFileDone call at a time
   std::exception_ptr fError;
   Task fCallersTask;            ///< taken by the calling thread before the others start (TakeCallersTask)
   bool fHasCallersTask = false; ///< only the calling thread reads and writes it
};

unsigned int ThreadsFor(unsigned int asked)
{
   return asked ? asked : std::max(1u, std::thread::hardware_concurrency());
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
   const unsigned int count = ThreadsFor(threads);
   Walk walk(files, count, onEvent, onFileDone ? onFileDone : ignore);
   // The helpers' current directories are their own; the calling thread's is changed by its Files.
   const TDirectory::TContext keepCurrentDirectory;
   if (count > 1) {
      ROOT::EnableThreadSafety();
      walk.OpenUpToFirstUrl();
      walk.TakeCallersTask();
   }

   std::vector<std::thread> helpers;
   try {
      for (unsigned int slot = 1; slot < count; ++slot)
         helpers.emplace_back(&Walk::Run, &walk, slot);
   } catch (...) {
      walk.Stop(std::current_exception()); // the threads already started stop at their next event
   }
   walk.Run(0);
   for (std::thread& helper : helpers)
      helper.join();
   return walk.Finish();
}

} // namespace md
