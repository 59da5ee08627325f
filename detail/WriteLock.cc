#include "detail/WriteLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace md {
namespace detail {

Locking LockForWriting(int descriptor)
{
   while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR)
         continue;
      // Anything but another holder means that the file system keeps no locks (ENOLCK, EOPNOTSUPP, ...).
      return errno == EWOULDBLOCK ? Locking::eHeld : Locking::eNoLocks;
   }
   return Locking::eTaken;
}

// Non-blocking, so that a FIFO that took the name is not waited for: it is no regular file, and not
// locked (the opening refuses it).
ReplacedFileLock::ReplacedFileLock(const std::string& path)
{
   const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
   struct stat status {};
   if (descriptor < 0)
      return;
   if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return;
   }
   const Locking locking = LockForWriting(descriptor);
   fHeld = locking == Locking::eHeld;
   if (locking == Locking::eTaken)
      fDescriptor = descriptor;
   else
      ::close(descriptor);
}

ReplacedFileLock::~ReplacedFileLock()
{
   if (fDescriptor >= 0)
      ::close(fDescriptor);
}

} // namespace detail
} // namespace md
