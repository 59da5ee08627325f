#ifndef MD_DETAIL_WRITE_LOCK_H
#define MD_DETAIL_WRITE_LOCK_H

// The advisory lock that makes a writer the only one of a local file: taken (flock, exclusive, never
// waited for) before ROOT opens the file for writing and held until the file is closed, so that a second
// opening for writing, by another process or by another md::File in this one, is refused at once.
// Readers take no lock and are never refused. Internal to the library, not installed.
//
// On a file system without locks (some network and FUSE file systems refuse flock) the file is written
// without one: the guard is then off, and two writers are not told apart. On NFS, flock is a lock of the
// server's that every client sees only where the mount has locking.

#include <string>

class TFile;

namespace md {
namespace detail {

/// A lock on one file, or none: the descriptor that holds it, closed (and the lock let go) with it.
class WriteLock {
public:
   enum Outcome {
      eTaken,      ///< this is the only writer
      eNoLocks,    ///< the file system keeps no locks: nothing is held
      eHeld,       ///< another writer holds the file
      eUnavailable ///< the name cannot be opened to be locked (no regular file there, no permission)
   };

   WriteLock() = default;
   ~WriteLock();
   WriteLock(WriteLock&& other) noexcept;
   WriteLock& operator=(WriteLock&& other) noexcept;
   WriteLock(const WriteLock&) = delete;
   WriteLock& operator=(const WriteLock&) = delete;

   /// Locks the regular file that `path` names now, without waiting.
   static WriteLock Take(const std::string& path, Outcome& outcome);
   /// Locks the file that ROOT has open under `path`, which ROOT created in place of what the name held
   /// before: eHeld as well when the name no longer leads to ROOT's file.
   static WriteLock TakeOpened(const std::string& path, const TFile& file, Outcome& outcome);

private:
   explicit WriteLock(int descriptor) : fDescriptor(descriptor) {}

   int fDescriptor = -1; ///< owned; -1 when no lock is held
};

/// Keeps `lock` until CloseFile closes `file` (or LetGo is called for it).
void HoldWhileOpen(const TFile& file, WriteLock lock);
/// Lets go of the lock held for `file`, if any.
void LetGo(const TFile& file);

} // namespace detail
} // namespace md

#endif
