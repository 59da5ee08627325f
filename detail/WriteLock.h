#ifndef MD_DETAIL_WRITE_LOCK_H
#define MD_DETAIL_WRITE_LOCK_H

// The advisory lock that makes a writer the only one of a local file: an exclusive flock, never waited
// for, on the descriptor that ROOT writes the file through, taken before ROOT reads or writes a byte of
// it and held as long as that descriptor is open. A second opening for writing, by another process or by
// another md::File in this one (flock tells apart descriptors, not processes), is refused at once.
// Readers take no lock and are never refused. Internal to the library, not installed.
//
// On a file system without locks (some network and FUSE file systems refuse flock; NFS mounted with
// nolock keeps them on the one client) a file is written without one: the guard is off there.

#include <string>

namespace md {
namespace detail {

enum class Locking {
   eTaken,   ///< this is the only writer
   eNoLocks, ///< the file system keeps no locks: nothing is held
   eHeld     ///< another writer holds the file
};

/// Locks the file open at `descriptor` for as long as the descriptor stays open.
Locking LockForWriting(int descriptor);

/// A lock on the file that a name holds, while a writer replaces it with a new one (recreate): a writer
/// that has the old file keeps it. No lock when there is no regular file of that name.
class ReplacedFileLock {
public:
   explicit ReplacedFileLock(const std::string& path);
   ~ReplacedFileLock();
   ReplacedFileLock(const ReplacedFileLock&) = delete;
   ReplacedFileLock& operator=(const ReplacedFileLock&) = delete;

   /// Whether another writer holds the file.
   bool IsHeld() const { return fHeld; }

private:
   int fDescriptor = -1; ///< owned; -1 when nothing is locked
   bool fHeld = false;
};

} // namespace detail
} // namespace md

#endif
