#ifndef MD_DETAIL_EVENT_BUFFER_H
#define MD_DETAIL_EVENT_BUFFER_H

// The buffer through which ROOT streams an event to and from its serialised form: ROOT's own
// TBufferFile, which writes and reads every byte, with two changes that keep the memory of a big event
// in bounds and leave the bytes as they are. Internal to the library, not installed.
//
// - Raw samples, nearly every object of a big event, go into none of the buffer's maps of the objects it
//   has streamed. ROOT keeps those maps for references to an object streamed before; a raw sample holds
//   no pointer, so nothing is streamed through it, and in a tree nothing refers to it twice. The maps
//   cost about 32 bytes an object when writing and 64 when reading (two tables of 24-byte entries, a
//   quarter to five eighths of them empty), more than the raw sample itself. A reference to one in a
//   damaged record finds nothing, as it would for an object of a class ROOT does not know, and the
//   list it belongs to gets a null child, which the tree check refuses.
// - The memory is the buffer's own, from malloc, and grows through realloc, which moves no byte that is
//   already there (ROOT's own growth copies them), up to what ROOT can store: kMaxEventBytes.

#include "MdFile.h"

#include <TBufferFile.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

class TFile;

namespace md {
namespace detail {

/// The most bytes that one event can take serialised: ROOT counts the bytes of every object in 30 bits
/// (kMaxMapCount), one event's included after its own count, and cannot read back an object whose count
/// does not fit.
constexpr long long kMaxEventBytes = File::kMaxEventBytes;

/// Thrown from inside ROOT's streaming when a buffer that writes would have to grow past
/// kMaxEventBytes and its key header: the event cannot be stored.
struct EventTooLarge : std::length_error {
   EventTooLarge() : std::length_error("event larger than ROOT can store") {}
};

class EventBuffer : public TBufferFile {
public:
   /// A buffer that writes, into memory of its own, `room` bytes first.
   explicit EventBuffer(std::size_t room);
   /// A buffer that reads; ReadFrom gives it its bytes.
   EventBuffer();
   ~EventBuffer() override;
   EventBuffer(const EventBuffer&) = delete;
   EventBuffer& operator=(const EventBuffer&) = delete;

   /// Reading: the `size` bytes at `data` (a record's key header and its object, as TKey lays them out),
   /// which stay the caller's, from their start, with empty maps.
   void ReadFrom(char* data, Int_t size);
   /// Writing: empties the buffer and its maps for the next object, keeping its memory.
   void Restart();
   /// Writing without a parent file (on a thread other than the file's): the class descriptions that the
   /// streaming would mark for the file are kept here instead, for MarkClasses to mark on the file's thread.
   void TagStreamerInfo(TVirtualStreamerInfo* info) override;
   /// Marks the class descriptions kept by TagStreamerInfo for `file`, whose class descriptions it writes
   /// when it closes, as the streaming does with a parent; forgets them.
   void MarkClasses(TFile& file);
   /// Writing without a parent file: an object that is referenced (TRef) needs its process identifier
   /// recorded in the file, which only the file's thread may do. Nothing is recorded, and WantedTheFile
   /// tells that the stream must be made again with the file as parent.
   UShort_t WriteProcessID(TProcessID* pid) override;
   /// Whether the stream since Restart, made without a parent, needed the file (WriteProcessID).
   bool WantedTheFile() const { return fWantedTheFile; }

   using TBufferFile::MapObject;
   void MapObject(const void* object, const TClass* cl, UInt_t offset = 1) override;
   /// ROOT reads an object again through this only for a reference to one that is in no map: none is
   /// read, and the reference stays empty.
   TObject* ReadObject(const TClass* cl) override;
   /// ROOT reads the parent file's record of a process identifier through this for an object that was
   /// referenced (TRef) when it was written, to register it; events carry no references, and their reads
   /// read nothing from the file but the record (several threads read one file at once): none is read,
   /// and the object is registered nowhere.
   TProcessID* ReadProcessID(UShort_t pidf) override;

protected:
   void WriteObjectClass(const void* start, const TClass* cl, Bool_t cacheReuse) override;

private:
   const TClass* fRawSample;                    ///< RawSample::Class(), asked once
   bool fOwnsMemory;                            ///< a writing buffer's memory is its own, from malloc
   std::vector<TVirtualStreamerInfo*> fClasses; ///< marked without a parent, not yet for a file
   bool fWantedTheFile = false;                 ///< see WantedTheFile
};

} // namespace detail
} // namespace md

#endif
