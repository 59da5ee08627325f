#include "detail/WriteLock.h"

#include <TFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <utility>

namespace md {
namespace detail {

namespace {

/// An flock that fails for a reason other than another holder: the file system keeps no locks.
bool NoLocksHere(int error)
{
   return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

/// Locks `descriptor` without waiting; closes it unless the lock is held.
WriteLock::Outcome Lock(int descriptor)
{
   while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR)
         continue;
      const int error = errno;
      ::close(descriptor);
      return error == EWOULDBLOCK ? WriteLock::eHeld
             : NoLocksHere(error) ? WriteLock::eNoLocks
                                  : WriteLock::eUnavailable;
   }
   return WriteLock::eTaken;
}

bool SameFile(const struct stat& one, const struct stat& other)
{
   return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// The locks of the files open for writing, by the TFile they belong to. Files may be opened and closed
/// on several threads at once.
class HeldLocks {
public:
   static HeldLocks& Instance()
   {
      static HeldLocks* locks = new HeldLocks; // never destroyed: files may close during static destruction
      return *locks;
   }
   void Hold(const TFile& file, WriteLock lock)
   {
      const std::lock_guard<std::mutex> guard(fMutex);
      fLocks[&file] = std::move(lock);
   }
   void Release(const TFile& file)
   {
      WriteLock released;
      {
         const std::lock_guard<std::mutex> guard(fMutex);
         const auto found = fLocks.find(&file);
         if (found == fLocks.end())
            return;
         released = std::move(found->second);
         fLocks.erase(found);
      }
   }

private:
   std::mutex fMutex;
   std::unordered_map<const TFile*, WriteLock> fLocks;
};

} // namespace

WriteLock::~WriteLock()
{
   if (fDescriptor >= 0)
      ::close(fDescriptor);
}

WriteLock::WriteLock(WriteLock&& other) noexcept : fDescriptor(std::exchange(other.fDescriptor, -1)) {}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept
{
   if (this != &other) {
      if (fDescriptor >= 0)
         ::close(fDescriptor);
      fDescriptor = std::exchange(other.fDescriptor, -1);
   }
   return *this;
}

// Non-blocking, so that a FIFO that took the name is not waited for; it is no regular file, and refused.
WriteLock WriteLock::Take(const std::string& path, Outcome& outcome)
{
   const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
   struct stat status;
   if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      if (descriptor >= 0)
         ::close(descriptor);
      outcome = eUnavailable;
      return WriteLock();
   }
   outcome = Lock(descriptor);
   return outcome == eTaken ? WriteLock(descriptor) : WriteLock();
}

// Another writer may have replaced the file between ROOT's creation of it and this lock; the lock is
// only good when the name still leads to ROOT's file.
WriteLock WriteLock::TakeOpened(const std::string& path, const TFile& file, Outcome& outcome)
{
   WriteLock lock = Take(path, outcome);
   struct stat opened;
   struct stat named;
   if (outcome == eTaken &&
       (::fstat(file.GetFd(), &opened) != 0 || ::fstat(lock.fDescriptor, &named) != 0 || !SameFile(opened, named))) {
      outcome = eHeld;
      return WriteLock();
   }
   return lock;
}

void HoldWhileOpen(const TFile& file, WriteLock lock)
{
   HeldLocks::Instance().Hold(file, std::move(lock));
}

void LetGo(const TFile& file)
{
   HeldLocks::Instance().Release(file);
}

} // namespace detail
} // namespace md
