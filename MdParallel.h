#ifndef MD_PARALLEL_H
#define MD_PARALLEL_H

#include "MdCommon/CommonMdEvent.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace md {

/// What ForEachEvent found in one file of its list, handed over once the file is done.
struct FileSummary {
   std::size_t fFile = 0;            ///< The file's index in the list of names.
   unsigned int fSlot = 0;           ///< The slot of the thread that read its last range.
   bool fOpened = false;             ///< False when it could not be opened: nothing of it was read.
   std::string fProblem;             ///< Why it could not be opened, in a few words, when that is known.
   unsigned int fPositions = 0;      ///< Positions walked: the events delivered and those in fEmpty.
   std::vector<unsigned int> fEmpty; ///< Positions that held no event, in increasing order.
};

/// Called for every event read: the event, the index of its file in the list of names, its position in
/// that file (from 1) and the slot of the thread that reads it (0 to threads - 1). The event belongs to
/// the walk: it is valid during the call only and the next read replaces it.
using EventCallable = std::function<void(Event& event, std::size_t file, unsigned int position, unsigned int slot)>;
/// Called once for every file that was read to its end, or that could not be opened.
using FileCallable = std::function<void(const FileSummary& summary)>;

/// Reads every event of the files in `files` on `threads` threads and hands each to `onEvent`.
///
/// Each file is opened once, by one thread, and its positions are cut into ranges (about four per
/// thread) that the threads take one after the other, each range read in order through a copy of that
/// file's md::File that the thread holds (copies share the open file, and each has its read position of
/// its own; the key list is read once). Positions and identifiers are those that ReadNext over that one
/// file gives (the event's identifier is its position). What stays in order: every position of every
/// file is handed over once; on each thread, the positions of one file come in increasing order; the
/// files are opened in list order, and a file's ranges are taken before those of the files after it.
/// What does not: a file's ranges run on several threads at once, so its events reach `onEvent` out of
/// order across threads, and files overlap. The same name listed twice is read twice. `onEvent` runs on
/// several threads at once; results are the caller's to combine: per-slot storage indexed by `slot` needs
/// no lock, since a slot is one thread.
///
/// `threads` 0 means one per core. The calling thread works as slot 0. When more than one thread runs,
/// ROOT's thread safety is switched on first (ROOT::EnableThreadSafety, for the rest of the process, as
/// ROOT has it), and the calling thread opens the files up to the first URL of the list before the others
/// start: ROOT's first opening of a remote file in a process changes the process's environment, which
/// no other thread may read meanwhile. Without a URL, it still takes the first file's opening for itself
/// before they start (that file's keys then come from its heap, which usually holds memory that earlier
/// work gave back, rather than from a new thread's). ROOT's current directory of the calling thread is
/// the same after the call as before.
///
/// A file that cannot be opened is reported by md::File ("Error opening file: " and its name on standard
/// error) and the others are read. `onFileDone`, when given, is called for every file once every one of
/// its positions has been handed over (or its opening failed), from the thread that read its last range,
/// one call at a time, so it needs no lock of its own; without it, each position that held no event is
/// reported on standard error as "No event at position P of NAME".
///
/// Returns true when every file opened and every position held an event. The first exception thrown by
/// a callable (or while reading) stops the walk: no further range or event is started, the threads
/// finish the call they are in and are joined, and the exception is rethrown in the calling thread;
/// files cut short by it get no onFileDone call.
bool ForEachEvent(const std::vector<std::string>& files, unsigned int threads, const EventCallable& onEvent);
bool ForEachEvent(const std::vector<std::string>& files, unsigned int threads, const EventCallable& onEvent,
                  const FileCallable& onFileDone);

} // namespace md

#endif
