#include "detail/EventBuffer.h"

#include "MdCommon/CommonRawSample.h"

#include <TFile.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace md {
namespace detail {

namespace {

/// The most a TBuffer holds (TBuffer.cxx): it clips a larger request to this and stops the program when
/// it is already there.
const std::size_t kMostBufferBytes = 0x7FFFFFFE;

/// A writing buffer's growth: realloc keeps what the buffer holds where the operating system can move
/// it without a copy. ROOT calls this with the size it needs (clipped to what a TBuffer can hold, which
/// is why a request at that limit is refused rather than granted) and the size it has.
char* Grow(char* memory, std::size_t size, std::size_t held)
{
   const std::size_t most = static_cast<std::size_t>(kMaxEventBytes) + std::size_t{64} * 1024; // and a key header
   if (held > most || size >= kMostBufferBytes)
      throw EventTooLarge();
   char* grown = static_cast<char*>(std::realloc(memory, size));
   if (!grown)
      throw std::bad_alloc();
   return grown;
}

char* Allocate(std::size_t room)
{
   char* memory = static_cast<char*>(std::malloc(room));
   if (!memory)
      throw std::bad_alloc();
   return memory;
}

} // namespace

EventBuffer::EventBuffer(std::size_t room)
   : TBufferFile(TBuffer::kWrite, static_cast<Int_t>(room), Allocate(room), kFALSE, &Grow),
     fRawSample(RawSample::Class()), fOwnsMemory(true)
{
}

EventBuffer::EventBuffer() : TBufferFile(TBuffer::kRead), fRawSample(RawSample::Class()), fOwnsMemory(false) {}

EventBuffer::~EventBuffer()
{
   if (fOwnsMemory)
      std::free(Buffer());
}

void EventBuffer::ReadFrom(char* data, Int_t size)
{
   SetBuffer(data, static_cast<UInt_t>(size), kFALSE);
   ResetMap();
   SetBufferOffset(0);
}

void EventBuffer::Restart()
{
   ResetMap();
   SetBufferOffset(0);
   fClasses.clear();
   fWantedTheFile = false;
}

void EventBuffer::TagStreamerInfo(TVirtualStreamerInfo* info)
{
   if (GetParent()) {
      TBufferFile::TagStreamerInfo(info);
      return;
   }
   if (std::find(fClasses.begin(), fClasses.end(), info) == fClasses.end())
      fClasses.push_back(info);
}

void EventBuffer::MarkClasses(TFile& file)
{
   TObject* parent = GetParent();
   SetParent(&file);
   for (TVirtualStreamerInfo* info : fClasses)
      TBufferFile::TagStreamerInfo(info);
   fClasses.clear();
   SetParent(parent);
}

UShort_t EventBuffer::WriteProcessID(TProcessID* pid)
{
   if (GetParent())
      return TBufferFile::WriteProcessID(pid);
   fWantedTheFile = true;
   return 0;
}

void EventBuffer::MapObject(const void* object, const TClass* cl, UInt_t offset)
{
   if (IsReading() && cl == fRawSample)
      return;
   TBufferFile::MapObject(object, cl, offset);
}

TObject* EventBuffer::ReadObject(const TClass*)
{
   return nullptr;
}

TProcessID* EventBuffer::ReadProcessID(UShort_t)
{
   return nullptr;
}

void EventBuffer::WriteObjectClass(const void* start, const TClass* cl, Bool_t cacheReuse)
{
   TBufferFile::WriteObjectClass(start, cl, cacheReuse && cl != fRawSample);
}

} // namespace detail
} // namespace md
