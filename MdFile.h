#ifndef MD_FILE_H
#define MD_FILE_H

#include "MdCommon/CommonMdEvent.h"
#include "counted_ptr.h"

#include <Rtypes.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFile;
class TIter;
class TKey;

namespace md {

namespace detail {
class EventReader;
class EventWriter;
class Helpers;
class DecodeAhead;
} // namespace detail

/// A handle on the ROOT files that hold events: one file that events are written to, or one or several
/// files whose events are read one after the other as a single sequence.
///
/// Results are ints with the values of Result: 0 success, 1 failure, 2 end of data or no such position.
/// Error lines go to standard error.
///
/// Copies of a File share its open files (counted_ptr): a file closes when its last holder lets go of
/// it, or for every holder at once when one of them calls Close(). Each copy has its own read position.
/// Opening, writing and sequential reading change ROOT's current directory, which is process-wide.
class File {
public:
   enum Mode { eRead = 0, eRecreate = 1, eUpdate = 2 };
   /// What the operations return, as int: eOk, eFailure (nothing done, or a position that holds no
   /// event), eEnd (end of data, or no such position).
   enum Result { eOk = 0, eFailure = 1, eEnd = 2 };
   /// The compression of files opened for writing unless the caller asks for another: zlib at level 1,
   /// which every ROOT reads. Named as ROOT names settings, algorithm x 100 + level.
   static constexpr int kDefaultCompression = 101;
   /// The most bytes one event can take serialised: ROOT counts every object's bytes in 30 bits. Write
   /// refuses a larger event.
   static constexpr long long kMaxEventBytes = 0x3FFFFFFE + 4;
   /// Events that ReadNext decodes ahead per helper thread (SetThreads): events of 16 KB or more
   /// serialised, or as many tasks of smaller ones.
   static constexpr unsigned int kEventsAheadPerThread = 2;
   /// Events under 16 KB serialised that go to the helper threads together, at most, in a task of
   /// about 16 KB (SetThreads): one by one they would cost more to hand over than their work takes.
   static constexpr unsigned int kSmallEventsPerTask = 16;

   File();
   /// Opens `name` in `mode`; the result of the opening is not reported.
   File(const char* name, Mode mode);
   /// Opens `name` in `mode`, writing with `compression` (see Open); the result is not reported.
   File(const char* name, Mode mode, int compression);
   /// Opens every name for reading, in order; a failure does not stop the others.
   File(std::vector<std::string> names);
   /// Opens argv[0] to argv[argc - 1] for reading, argv[0] included.
   File(int argc, char** argv);
   File(const File& other);
   /// Behaves as the copy constructor.
   File& operator=(const File& other);
   /// Releases the files; a file open for writing that this File holds alone is closed, and a failure
   /// to write it out is reported on standard error as Close() does.
   ~File();

   /// Opens one file and appends it; reading restarts at the first key of the first file.
   ///
   /// A local file has one writer at a time: opening it for writing (eRecreate, eUpdate) takes an advisory
   /// lock (flock) that is held until the file is closed, and an opening for writing of a file that
   /// another process or another File holds is refused at once with 1 and the line "Error opening file:
   /// NAME (another writer has it open for writing)". Copies of a File share its lock with its files.
   /// Reading takes no lock and is never refused. On a file system that keeps no locks (some network
   /// and FUSE file systems) a file is written without one, and two writers are not told apart.
   int Open(const char* name, Mode mode);
   /// The same, with the compression of what is written to the file: ROOT's setting, algorithm x 100 +
   /// level, e.g. 101 zlib level 1 (the default), 106 zlib level 6, 505 zstd level 5, 404 lz4 level 4,
   /// 0 none. Algorithm 0, which ROOT reads as "the process's default", is taken as zlib: the process's
   /// settings never choose. Only ROOT 6.20 and later read lz4 and zstd; reading needs no setting.
   /// 1 with a message for a setting that is not one of ROOT's.
   int Open(const char* name, Mode mode, int compression);
   /// Opens a whitespace-separated list of names for reading; stops at the first that fails.
   int Open(const char* names);
   /// Closes every file through ROOT, also for the copies that share it. The counter is kept.
   /// eFailure, after an error line on standard error, when ROOT could not write all of a file open
   /// for writing (a full disk): its key list or class descriptions may be missing, and reading it
   /// recovers the events whose Write returned eOk.
   int Close();

   /// The file sequential reading is in, or "" when there is none.
   const char* GetFileName();
   /// Every open file's name followed by one blank; a single blank when none is open.
   std::string GetFileNames();
   /// Events written or read in sequence so far; never reset, except by Seek.
   Long64_t GetCycle();
   /// ROOT's count of the bytes written to files by the whole process, not only through this File.
   Long64_t GetBytesWritten();

   /// Appends the event to the first file under its key name, after numbering it with the next count.
   /// When nothing is stored, the event and the counter keep their values and the result is 1: a file
   /// that takes nothing, a full disk, or an event that ROOT cannot store, more than kMaxEventBytes
   /// serialised (it says so, and the file stays as it was). With helper threads (SetThreads) the bytes
   /// reach the file later, in call order: 0 means the event is serialised and handed over, and a write
   /// that fails is reported by a later Write (1, and that call's event is not stored either; the events
   /// handed over after the failed one are lost) or by Close at the latest; from then on Write fails.
   int Write(Event& event, bool verbose = false);
   /// The same for an event that the File takes when it stores it: eOk, and `event` is then null; on
   /// a failure that this call finds the caller keeps it, as Write(Event&) leaves it. With helper
   /// threads the event is serialised on them too, so that the caller's thread only hands events over
   /// and writes the records out in order (mdevent merge); the event goes once written. What the
   /// helpers find (a full disk, or an event that takes more than kMaxEventBytes once serialised, when
   /// its size did not show before) is reported as Write(Event&)'s failures are, by a later Write or by
   /// Close, and that event is lost with those after it.
   int Write(std::unique_ptr<Event>& event, bool verbose = false);
   /// Threads of this File's own for the work that can run beside its caller; 0 (the default) none.
   /// Writing: Write(Event&) serialises the event on the caller's thread, as it must (the event stays
   /// the caller's), and hands its compression to them; Write of a std::unique_ptr hands them both. The
   /// keys keep the order of the calls and the bytes of the file are those that Write gives without
   /// helpers. An event of 16 KB or more serialised is a task of its own for them; smaller ones go
   /// together (kSmallEventsPerTask). At most 2 x threads + 1 tasks wait to be written: what a failed
   /// write or the end of the process loses beyond the event that failed. Reading: ReadNext decodes
   /// the next events on them while the caller works on this one, in order, at most
   /// kEventsAheadPerThread x threads tasks ahead. Switches on ROOT's thread
   /// safety (ROOT::EnableThreadSafety, for the rest of the process). Waits first for what the threads
   /// had in hand. Copies of the File do not share them.
   void SetThreads(unsigned int threads);
   /// Delivers the next stored event of the sequence, numbered with the counter. 1 for a position that
   /// holds no event, 2 after the last. The tree that `event` held before a delivery goes: a small one
   /// at this File's next read (or when the File goes), where its memory serves the tree read then, a
   /// large one at once; on any failure `event` is left alone.
   int ReadNext(Event& event);
   /// Delivers the event at `position` (from 1) of the sequence, numbered with the position, as
   /// ReadNext delivers; the sequential read position and the counter are left alone.
   int Read(Event& event, unsigned int position);
   /// Moves the sequential read to `position` (from 1, the positions of Read): the next ReadNext reads
   /// that position, and the counter becomes position - 1, so that ReadNext numbers the events from
   /// there on with their positions, as a fresh File over the same files does. For reading a range of
   /// positions without the ones before it. eOk; eEnd when there is no such position (0, or beyond
   /// NumberOfPositions()), and then nothing changes. Costs a step over the keys of the file that holds
   /// the position, up to it.
   int Seek(unsigned int position);
   /// Reads the event stored under `key` into `event`; 1 when it holds no md::Event.
   int ReadObj(TKey* key, Event& event);
   /// Keys in the top directories of all open files, whatever they hold.
   unsigned int NumberOfEvents();
   /// The positions of the sequence: those of Read, GetKeyName and ReadNext's walk, from 1 to this
   /// count. A key takes a position, and so does a file without keys after the first, which the walk
   /// enters as a position that holds no event; the walk stops before a file that a copy closed.
   unsigned int NumberOfPositions();
   /// The positions that one file with `keys` keys takes in a sequence of files (`first` when it starts
   /// the sequence): NumberOfPositions() is their sum over the open files, for callers that hold each
   /// file of a sequence in a File of its own.
   static unsigned int PositionsOfFile(unsigned int keys, bool first);
   /// The name of the key at `position` (from 1, the positions of Read) without reading its event, in
   /// constant time: eOk, eFailure when the position holds no key or a key of another class than
   /// md::Event (a histogram, a tree: what Read gives 1 for), eEnd when there is no such position.
   /// `name` is left alone unless the result is eOk.
   int GetKeyName(unsigned int position, std::string& name);

private:
   typedef std::vector<counted_ptr<TFile>> FileList;

   bool IsOpen(std::size_t file) const;
   void Rewind();
   detail::EventReader& Reader();
   detail::EventWriter& Writer();
   /// What both Writes do around `write`, which hands the event, named, to the writer.
   int Store(Event& event, bool verbose, const std::function<int(const std::string& name)>& write);
   /// Writes out what the helper threads have in hand, before anything reads the keys.
   void Settle() const;
   /// The read-ahead starts again from where ReadNext stands, or stops for good when the files change.
   void RestartDecodeAhead();
   bool NextPosition(std::size_t& file, std::unique_ptr<TIter>& walk, TKey*& key);

   // Random access goes through an index of positions (the key at each, null where a position holds
   // none), built by the walk of NextPosition when first needed and rebuilt once the open files or their
   // keys changed, also through a copy sharing the files.
   int KeyAt(unsigned int position, TKey*& key);
   bool PositionsCurrent() const;
   void IndexPositions();

   FileList fFiles;                 ///< Open files, in opening order; writing goes to the first.
   std::size_t fCurrentFile;        ///< Index in fFiles of the file being read (an index survives appends).
   std::unique_ptr<TIter> fKeyIter; ///< Read position in that file's keys; null when there is none.
   Long64_t fCycle;                 ///< Raised by every write and every sequential read.
   std::vector<TKey*> fPositions;   ///< Key at every position of the sequence; the files own the keys.
   std::vector<Int_t> fIndexedKeys; ///< Keys of each file when fPositions was built, -1 for a closed one.
   /// What reading keeps from one event to the next (a spare event, memory): each copy has its own, made
   /// at its first read.
   std::unique_ptr<detail::EventReader> fReader;
   std::unique_ptr<detail::Helpers> fHelpers;         ///< SetThreads' threads; this File's alone
   std::unique_ptr<detail::EventWriter> fWriter;      ///< the writing into the first file, made at its first Write
   std::unique_ptr<detail::DecodeAhead> fDecodeAhead; ///< ReadNext's decoding ahead, with the helpers
};

} // namespace md

#endif
