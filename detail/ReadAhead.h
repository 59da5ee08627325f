#ifndef MD_DETAIL_READ_AHEAD_H
#define MD_DETAIL_READ_AHEAD_H

// The read-ahead of the records of a remote file: a link of the read chain of its own, before the read of
// a key's event (EventRead). Reading in order fetches the records of the next keys with the one about to
// be read, in one request (ROOT's TFileCacheRead and a vector read of the file), up to kReadAheadBytes;
// a read out of order fetches its own record alone, in one request, where the record check and ROOT's
// read would take two. The record check and ROOT then read from the cache. A local file is read as it
// stands: the operating system reads ahead for it. Internal to the library, not installed.

#include <Rtypes.h>

#include <cstddef>
#include <unordered_set>
#include <vector>

class TFile;
class TFileCacheRead;
class TIter;
class TKey;

namespace md {
namespace detail {

/// The bytes fetched ahead of the reader of one file, at most: when a record is larger, it alone.
constexpr Long64_t kReadAheadBytes = 8 << 20;

class ReadAhead {
public:
   explicit ReadAhead(TFile& file);
   /// Takes the cache away from the file.
   ~ReadAhead();
   ReadAhead(const ReadAhead&) = delete;
   ReadAhead& operator=(const ReadAhead&) = delete;

   /// Reading in order: `key` is read next, and `after` walks the keys that follow it in the file's list.
   void BeforeNext(TKey& key, const TIter& after);
   /// Reading by position: `positions[index]` (a key of this file) is read next. When the one before it
   /// was the last read, reading goes on in order and the next positions of this file are fetched too.
   void BeforePosition(const std::vector<TKey*>& positions, std::size_t index);

private:
   bool Holds(const TKey& key) const;
   /// Starts a batch with `key`, to which Add() appends while there is room.
   void Start(TKey& key);
   bool Add(const TKey& key);

   TFile& fFile;
   TFileCacheRead* fCache;              ///< owned; the file reads through it while it is attached
   std::unordered_set<Long64_t> fBatch; ///< where the records of the current batch start
   Long64_t fBatchBytes;
   std::size_t fLastPosition; ///< of BeforePosition, for telling reading in order from jumps
};

/// The read-ahead of `file`, made when first asked for; null for a file read as it stands (local).
ReadAhead* ReadAheadOf(TFile& file);
/// Reading has left `file` (sequential reading went on to the next file): its read-ahead, and the
/// memory it holds, goes.
void EndReadAhead(TFile& file);

} // namespace detail
} // namespace md

#endif
