#include "detail/EventRead.h"

#include "MdFile.h"
#include "detail/EventBuffer.h"
#include "detail/FormatCheck.h"
#include "detail/ReadAhead.h"
#include "detail/SourceFile.h"
#include "detail/StructureCheck.h"
#include "detail/TreeCheck.h"

#include <Bytes.h>
#include <RZip.h>
#include <TClass.h>
#include <TFile.h>
#include <TKey.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace md {
namespace detail {

// ---- Scratch ----

Scratch::~Scratch()
{
   Release();
}

char* Scratch::Room(std::size_t bytes)
{
   if (bytes > fSize) {
      Release();
      fData = static_cast<char*>(std::malloc(bytes));
      fSize = fData ? bytes : 0;
   }
   return fData;
}

void Scratch::Trim()
{
   if (fSize > kKeptBytes)
      Release();
}

void Scratch::Release()
{
   std::free(fData);
   fData = nullptr;
   fSize = 0;
}

namespace {

// 1. For a class that does not derive from TObject, ReadObj hands back the object's address as a
// TObject*; a run-time type test on it would crash. The key names its class, so such keys are not read
// at all. An md::Event itself, what nearly every key holds, needs no look-up of its class by name.
bool NamesAnEvent(const TKey& key, bool& exactly)
{
   exactly = std::strcmp(key.GetClassName(), Event::Class_Name()) == 0;
   if (exactly)
      return true;
   const TClass* stored = TClass::GetClass(key.GetClassName());
   return stored && stored->InheritsFrom(Event::Class());
}

// 5. ROOT's streaming trusts the byte counts, versions and counts of an object's data: where no checksum
// guards them (a record stored uncompressed), their structure is checked first.
bool IsStructureSound(const Record& record)
{
   const char* data = record.fBytes.Data();
   return record.fObjlen != record.fNbytes - record.fKeylen ||
          IsWellFormed(data + record.fKeylen, static_cast<unsigned long>(record.fObjlen), record.fKeylen,
                       *Event::Class());
}

/// ROOT's own reads of one file, one thread at a time: a TFile keeps its position, its cache and its
/// counts in itself. The locks are shared out by the file's address.
std::mutex& ReadsOf(const TFile& file)
{
   static std::mutex locks[64];
   return locks[(reinterpret_cast<std::uintptr_t>(&file) >> 6) % 64];
}

/// A file whose reads go through ROOT, one thread at a time: any but one that ReadConcurrently serves.
SourceFile* LockedSource(TFile* file)
{
   auto* source = dynamic_cast<SourceFile*>(file);
   return source && !source->ReadsConcurrently() ? source : nullptr;
}

// 3. The record in one read. A local file that ROOT reads as it stands, with no cache of its own, is read
// by the operating system's positioned reads, so that the copies of one File that md::ForEachEvent reads
// on several threads need not wait for each other; any other (a remote file, a file that ROOT reads
// through a cache, a recovered file) through ROOT's reads of it, one thread at a time.
bool ReadRecord(TFile& file, TKey& key, Record& record)
{
   char* bytes = record.fBytes.Room(static_cast<std::size_t>(key.GetNbytes()));
   if (!bytes)
      return false;
   auto* source = dynamic_cast<SourceFile*>(&file);
   if (source && source->ReadsConcurrently())
      return source->ReadConcurrently(key.GetSeekKey(), bytes, key.GetNbytes());
   const std::lock_guard<std::mutex> reading(ReadsOf(file));
   return !file.ReadBuffer(bytes, key.GetSeekKey(), key.GetNbytes());
}

/// The object's bytes behind its key header, as TKey lays them out for ROOT's streaming: the record
/// itself for data stored as it is, the blocks unzipped one by one otherwise, each to its stated size.
char* Unpacked(Record& record, Scratch& object)
{
   char* stored = record.fBytes.Data();
   if (record.fObjlen == record.fNbytes - record.fKeylen)
      return stored;
   char* unpacked = object.Room(static_cast<std::size_t>(record.fKeylen) + static_cast<std::size_t>(record.fObjlen));
   if (!unpacked)
      return nullptr;
   std::memcpy(unpacked, stored, static_cast<std::size_t>(record.fKeylen));
   const unsigned char* in = reinterpret_cast<const unsigned char*>(stored) + record.fKeylen;
   unsigned char* out = reinterpret_cast<unsigned char*>(unpacked) + record.fKeylen;
   // The record check has walked these block headers: they tile the stored bytes and add up to fObjlen.
   for (Int_t done = 0; done < record.fObjlen;) {
      int packed = 0;
      int size = 0;
      if (R__unzip_header(&packed, in, &size) != 0)
         return nullptr;
      int made = 0;
      R__unzip(&packed, in, &size, out, &made);
      if (made != size)
         return nullptr; // the data does not decompress: a changed byte that zlib's or lz4's checksum found
      in += packed;
      out += made;
      done += made;
   }
   return unpacked;
}

/// The offset that TKey keeps in the 16 high bits of the directory position of a large key header (a
/// small one has none), read where TKey::FillBuffer wrote it: after the lengths, the date, the cycle and
/// the key's own position.
UShort_t PidOffset(EventBuffer& buffer, Version_t keyVersion)
{
   if (keyVersion <= 1000)
      return 0;
   const Int_t directory =
      sizeof(Int_t) + sizeof(Version_t) + sizeof(Int_t) + sizeof(UInt_t) + 2 * sizeof(Short_t) + sizeof(Long64_t);
   if (buffer.BufferSize() < directory + static_cast<Int_t>(sizeof(Long64_t)))
      return 0;
   // ROOT's readers load the word where it lies, unaligned in a large key header; read from a copy.
   alignas(Long64_t) char word[sizeof(Long64_t)];
   std::memcpy(word, buffer.Buffer() + directory, sizeof(word));
   char* at = word;
   Long64_t position = 0;
   frombuf(at, &position);
   return static_cast<UShort_t>(static_cast<ULong64_t>(position) >> 48);
}

/// The most elements (counters, modules, channels, samples, trace bins) that a caller's old tree may hold
/// and still wait in the spare for the next decode to free it: a small event's tree, not a detector-sized
/// one.
const std::size_t kKeptTreeElements = 4096;

/// Whether `event`'s tree holds at most `limit` elements: counted only until they pass it.
bool HoldsAtMost(const Event& event, std::size_t limit)
{
   std::size_t elements = event.CountersSize();
   for (auto c = event.CountersBegin(); c != event.CountersEnd() && elements <= limit; ++c)
      for (auto m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd() && elements <= limit; ++m) {
         const Module& module = **m;
         elements += 1 + module.RawSamplesSize();
         for (auto h = module.ChannelsBegin(); h != module.ChannelsEnd() && elements <= limit; ++h) {
            Channel& channel = **h;
            elements += 1 + channel.GetSignal().Size();
            for (const auto& timed : channel.GetTimes())
               elements += timed.second.GetSize();
         }
      }
   return elements <= limit;
}

// 7. A tree that is not sound is taken apart: destroying it as it stands would free what it does not own.
bool KeepIfSound(Event& event)
{
   if (IsSoundTree(event))
      return true;
   Dismantle(event);
   return false;
}

/// Links 6 and 7 for an md::Event, as TKey::ReadObj streams an object, but into `into`. A stream that
/// stops half-way leaves a tree that may be anything: it is taken apart.
bool DecodeInPlace(Record& record, Event& into, std::unique_ptr<EventBuffer>& buffer, Scratch& object)
{
   // A small old tree goes only once unzipping has taken and given back its own memory: freed just
   // before ROOT builds the new tree, its blocks serve that tree as they are (freed before, they were
   // merged by the unzipping's first large allocation, which cost a small event's read 4%). A large one
   // goes first, so that it and the unzipped object are not held at once.
   if (!HoldsAtMost(into, kKeptTreeElements))
      into.ClearCounters();
   char* data = Unpacked(record, object);
   into.ClearCounters();
   // A big record's stored bytes go before ROOT builds the tree: both at once would be the read's peak.
   if (data != record.fBytes.Data())
      record.fBytes.Trim();
   if (!data)
      return false;
   bool streamed = false;
   try {
      if (!buffer)
         buffer.reset(new EventBuffer);
      buffer->ReadFrom(data, record.fKeylen + record.fObjlen);
      buffer->SetParent(record.fFile);
      buffer->SetBufferOffset(sizeof(Int_t));
      const Version_t keyVersion = buffer->ReadVersion();
      buffer->SetPidOffset(PidOffset(*buffer, keyVersion));
      buffer->SetBufferOffset(record.fKeylen);
      if (keyVersion > 1)
         buffer->MapObject(&into, Event::Class());
      into.Streamer(*buffer);
      streamed = true;
   } catch (...) {
      buffer.reset(); // a buffer left half-way through a stream is not used again
   }
   object.Trim();
   record.fBytes.Trim();
   if (streamed && KeepIfSound(into))
      return true;
   if (!streamed)
      Dismantle(into);
   into.ClearCounters();
   return false;
}

/// Links 6 and 7 for a class derived from md::Event, which the spare cannot hold: ROOT builds the object,
/// and its md::Event part moves into `into`. TKey::ReadObj reads the file itself.
bool DecodeDerived(TFile& file, TKey& key, Event& into)
{
   std::unique_ptr<TObject> object;
   try {
      const std::lock_guard<std::mutex> reading(ReadsOf(file));
      object.reset(key.ReadObj());
   } catch (...) {
      return false;
   }
   Event* stored = dynamic_cast<Event*>(object.get());
   into.ClearCounters();
   if (!stored || !KeepIfSound(*stored))
      return false;
   into = std::move(*stored);
   return true;
}

} // namespace

bool NamesAnEvent(const TKey& key)
{
   bool exactly = false;
   return NamesAnEvent(key, exactly);
}

// ---- The read-ahead of a remote file's records ----

void BeforeNextRead(TKey& key, const TIter& after)
{
   if (SourceFile* source = LockedSource(key.GetFile())) {
      const std::lock_guard<std::mutex> reading(ReadsOf(*source));
      if (ReadAhead* ahead = ReadAheadOf(*source))
         ahead->BeforeNext(key, after);
   }
}

void BeforePositionRead(TKey& key, const std::vector<TKey*>& positions, std::size_t index)
{
   if (SourceFile* source = LockedSource(key.GetFile())) {
      const std::lock_guard<std::mutex> reading(ReadsOf(*source));
      if (ReadAhead* ahead = ReadAheadOf(*source))
         ahead->BeforePosition(positions, index);
   }
}

void EndRecordReadAhead(TFile& file)
{
   if (SourceFile* source = LockedSource(&file)) {
      const std::lock_guard<std::mutex> reading(ReadsOf(*source));
      EndReadAhead(*source);
   }
}

// ---- EventReader ----

EventReader::EventReader() : fSpare(), fBuffer(), fRecord(), fObject() {}

EventReader::~EventReader() = default;

bool EventReader::Fetch(TKey& key, Record& record)
{
   try {
      bool exactly = false;
      TFile* file = key.GetFile();
      if (!file || !NamesAnEvent(key, exactly) || !IsRecordInFile(*file, key))
         return false;
      record.fKey = &key;
      record.fFile = file;
      record.fNbytes = key.GetNbytes();
      record.fKeylen = key.GetKeylen();
      record.fObjlen = key.GetObjlen();
      record.fInPlace = exactly;
      if (!exactly) { // TKey::ReadObj reads the record itself, after the same checks
         const std::lock_guard<std::mutex> reading(ReadsOf(*file));
         return IsRecordReadable(*file, key) && detail::IsStructureSound(*file, key);
      }
      return ReadRecord(*file, key, record) && IsRecordReadable(key, record.fBytes.Data()) && IsStructureSound(record);
   } catch (...) {
      return false;
   }
}

bool EventReader::Decode(Record& record, Event& into, std::unique_ptr<EventBuffer>& buffer, Scratch& object)
{
   if (!record.fInPlace)
      return DecodeDerived(*record.fFile, *record.fKey, into);
   return DecodeInPlace(record, into, buffer, object);
}

// 8. The tree ROOT built moves into the caller's event: no second copy of the tree is made.
void EventReader::Deliver(Event& decoded, const TKey& key, ID id, Event& event)
{
   Event old(std::move(event));
   event = std::move(decoded);
   event.SetId(id);
   event.GetTrigger().SetT3Algorithm(key.GetName());
   decoded = std::move(old);
}

int EventReader::Read(TKey& key, ID id, Event& event)
{
   if (!Fetch(key, fRecord)) {
      fRecord.fBytes.Trim();
      return File::eFailure;
   }
   return ReadFetched(fRecord, id, event);
}

int EventReader::ReadFetched(Record& record, ID id, Event& event)
{
   if (!fSpare)
      fSpare.reset(new Event);
   if (!Decode(record, *fSpare, fBuffer, fObject)) {
      record.fBytes.Trim();
      return File::eFailure;
   }
   Deliver(*fSpare, *record.fKey, id, event);
   // The caller's old tree waits in the spare for the next decode to free it, unless it is large: the
   // memory of a big event is not kept from one read to the next.
   if (!HoldsAtMost(*fSpare, kKeptTreeElements))
      fSpare->ClearCounters();
   return File::eOk;
}

} // namespace detail
} // namespace md
