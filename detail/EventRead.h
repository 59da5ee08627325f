#ifndef MD_DETAIL_EVENT_READ_H
#define MD_DETAIL_EVENT_READ_H

// The read of the event stored under one key, as a chain of guards that each pass the read on or stop
// it. Internal to the library, not installed.
//
//   1. the key's class      the key names md::Event or a class derived from it (NamesAnEvent)
//   2. the record's place   its lengths agree and it lies inside the file (IsRecordInFile)
//   3. the record's bytes   read whole, in one read through the file's own reads (ReadRecord)
//   4. the record check     its header agrees with the key, its blocks with its lengths (IsRecordReadable)
//   5. the structure check  an uncompressed record has the structure ROOT's streaming writes
//                           (IsWellFormed, StructureCheck.h)
//   6. the decoding         ROOT unzips the blocks and streams the object into a spare event that the
//                           reader keeps, in place (Decode; a class derived from md::Event goes through
//                           TKey::ReadObj instead)
//   7. the tree check       the tree ROOT built can be used and destroyed, or is taken apart (KeepIfSound)
//   8. the delivery         the spare's tree moves into the caller's event, numbered, with the key name
//                           (Deliver)
//
// Links 1 to 5 read the file or look at what was read; 6 and 7 touch nothing but the record's bytes and
// the event they fill, and may run on a helper thread; 8 runs on the caller's. The reads of one file may be made on several
// threads at once (the copies of a File that md::ForEachEvent hands to its threads share their files).
// No exception from ROOT leaves a link: it stops the read.

#include "MdCommon/CommonMdEvent.h"

#include <Rtypes.h>

#include <cstddef>
#include <memory>
#include <vector>

class TFile;
class TIter;
class TKey;

namespace md {
namespace detail {

class EventBuffer;

/// Whether `key` names md::Event or a class derived from it as its class: link 1 of the chain, which a
/// caller asks as well before it takes a key for an event without reading it.
bool NamesAnEvent(const TKey& key);

/// The link before link 3 for a remote file, the read-ahead of its records (ReadAhead.h): told of the key
/// that ReadNext reads next (`after` walks the keys after it), of the position that Read reads, or that
/// the walk left the file. The read-ahead is the file's, and md::ForEachEvent's threads read one file
/// through copies of a File: one thread at a time, as the reads of such a file.
void BeforeNextRead(TKey& key, const TIter& after);
void BeforePositionRead(TKey& key, const std::vector<TKey*>& positions, std::size_t index);
void EndRecordReadAhead(TFile& file);

/// Memory that a reader keeps from one read to the next; a block larger than kKeptBytes is given back
/// after its read, so that one huge event does not hold its memory for the rest of the walk.
class Scratch {
public:
   static constexpr std::size_t kKeptBytes = std::size_t{16} * 1024 * 1024;

   Scratch() = default;
   ~Scratch();
   Scratch(const Scratch&) = delete;
   Scratch& operator=(const Scratch&) = delete;

   /// Room for `bytes`; what was there is not kept. Null when the memory is not there.
   char* Room(std::size_t bytes);
   char* Data() const { return fData; }
   /// Gives the memory back if it is larger than kKeptBytes.
   void Trim();
   /// Gives the memory back.
   void Release();

private:
   char* fData = nullptr;
   std::size_t fSize = 0;
};

/// One record read whole from its file by links 1 to 5, and what links 6 and 7 need to decode it.
struct Record {
   TKey* fKey = nullptr;
   TFile* fFile = nullptr;
   Scratch fBytes;        ///< the record: key header, then the object's stored bytes
   Int_t fNbytes = 0;     ///< the record's length
   Int_t fKeylen = 0;     ///< its key header's
   Int_t fObjlen = 0;     ///< the object's, uncompressed
   bool fInPlace = false; ///< an md::Event, decoded into the spare; otherwise read by TKey::ReadObj
};

/// Reads events, one key at a time, through the chain above; one md::File keeps one, so that what a read
/// needs is made once: the spare event that ROOT decodes into (a new event reads the machine's clock and
/// time zone), the memory of the record and of its object, ROOT's buffer. Used by one thread at a time.
class EventReader {
public:
   EventReader();
   ~EventReader();
   EventReader(const EventReader&) = delete;
   EventReader& operator=(const EventReader&) = delete;

   /// Reads the event stored under `key` into `event`, numbered `id`: File::eOk, or File::eFailure when
   /// a link stops the read (the key holds no md::Event, or none that can be read safely), and `event`
   /// is then left alone.
   int Read(TKey& key, ID id, Event& event);
   /// The same from link 6 on, for a record that Fetch read.
   int ReadFetched(Record& record, ID id, Event& event);

   /// Links 1 to 5, on the thread that reads the file: false when one of them stops the read.
   static bool Fetch(TKey& key, Record& record);
   /// Links 6 and 7 on a fetched record, into `into` (of no other use meanwhile; the tree it holds goes)
   /// through `buffer` (made when null, made again after a stream that stopped half-way) and `object`
   /// (the decompressed object's memory): false when they stop the read, and `into` is then empty. Any
   /// thread may decode while others read the record's file.
   static bool Decode(Record& record, Event& into, std::unique_ptr<EventBuffer>& buffer, Scratch& object);
   /// Link 8: the decoded tree moves from `decoded` into `event`, and `event`'s old tree into `decoded`,
   /// for the next Decode into it to free.
   static void Deliver(Event& decoded, const TKey& key, ID id, Event& event);

private:
   std::unique_ptr<Event> fSpare;
   std::unique_ptr<EventBuffer> fBuffer;
   Record fRecord;
   Scratch fObject;
};

} // namespace detail
} // namespace md

#endif
