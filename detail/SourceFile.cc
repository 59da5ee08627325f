#include "detail/SourceFile.h"

#include <TFileCacheRead.h>

#include <TROOT.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace md {
namespace detail {

// The name given to TFile's constructor is a stand-in: the constructor reads options out of a name
// ("?"), takes an anchor ("#") for a member of an archive and expands nothing in the "WEB" form, but
// keeps what it parsed; the real name is set once it is done.
SourceFile::SourceFile(const std::string& name, std::unique_ptr<ByteSource> source, int compression)
   : TFile("mdevent-source", "WEB", "", compression), fSource(std::move(source)), fView(), fReadAhead(), fPosition(0),
     fKeepSource(false), fConcurrentBytes(0), fConcurrentCalls(0)
{
   SetName(name.c_str());
   fRealName = name.c_str();
   if (fSource && fSource->IsRemote())
      fUrl.SetUrl(name.c_str(), kTRUE);
   fD = fSource ? fSource->GetDescriptor() : -1;
}

// TFile's destructor closes the file too, but after this class's source is gone.
SourceFile::~SourceFile()
{
   fReadAhead.reset();
   Close();
}

void SourceFile::SetView(const FormatCheck::View& view)
{
   fView.reset(new FormatCheck::View(view));
}

bool SourceFile::Start(bool create, bool writable)
{
   if (!IsOpen()) {
      MakeZombie();
      gDirectory = gROOT;
      return false;
   }
   // As TFile's constructor leaves a file it opened for writing.
   fWritable = (create || writable) && !fView && !fSource->IsRemote();
   fOption = create ? "CREATE" : fWritable ? "UPDATE" : "READ";
   Init(create);
   fSource->Forget();
   return !IsZombie();
}

// What ROOT made while it tried (the class index, the keys) goes with a close that leaves the source
// open, as deleting the zombie would have done had the source stayed.
std::unique_ptr<ByteSource> SourceFile::ReleaseSource()
{
   fReadAhead.reset();
   fKeepSource = true;
   Close();
   fKeepSource = false;
   fD = -1;
   return std::move(fSource);
}

ReadAhead* SourceFile::GetReadAhead()
{
   if (!fReadAhead && IsOpen() && fSource->IsRemote())
      fReadAhead.reset(new ReadAhead(*this));
   return fReadAhead.get();
}

void SourceFile::EndReadAhead()
{
   fReadAhead.reset();
}

Bool_t SourceFile::IsOpen() const
{
   return fSource && fSource->IsOpen();
}

Long64_t SourceFile::GetSize() const
{
   if (!IsOpen())
      return -1;
   const Long64_t size = fSource->GetSize();
   return fView && size > fView->fSize ? fView->fSize : size;
}

void SourceFile::CountRequest(Int_t length)
{
   ++fReadCalls;
   fBytesRead += length;
   CountForProcess(length);
}

// ROOT's counts for the whole process are atomic. Its client counts what goes to a server itself.
void SourceFile::CountForProcess(Int_t length)
{
   if (!fSource->IsRemote()) {
      ++fgReadCalls;
      fgBytesRead += length;
   }
}

bool SourceFile::ReadSource(Long64_t position, char* buffer, Int_t length)
{
   if (fView && position + length > fView->fSize)
      return false;
   bool requested = false;
   const bool read = fSource->Read(position, buffer, length, &requested);
   if (requested)
      CountRequest(length);
   if (read)
      Patch(position, buffer, length);
   return read;
}

void SourceFile::Patch(Long64_t position, char* buffer, Int_t length) const
{
   if (!fView)
      return;
   const Long64_t end = position + length;
   for (const auto& patch : fView->fPatches) {
      const Long64_t from = std::max(patch.first, position);
      const Long64_t to = std::min(patch.first + static_cast<Long64_t>(patch.second.size()), end);
      if (from < to)
         std::memcpy(buffer + (from - position), patch.second.data() + (from - patch.first),
                     static_cast<std::size_t>(to - from));
   }
}

// As TFile::ReadBuffer reads, ROOT's read cache first; but from the source, at an explicit position.
Bool_t SourceFile::ReadBuffer(char* buffer, Long64_t position, Int_t length)
{
   if (!IsOpen())
      return kTRUE;
   SetOffset(position);
   if (const Int_t cached = ReadBufferViaCache(buffer, length))
      return cached == 2;
   // A read that fails says nothing more here: the read it serves fails, and a remote file's client has
   // said why.
   if (!ReadSource(position, buffer, length))
      return kTRUE;
   SetOffset(position + length);
   return kFALSE;
}

bool SourceFile::ReadsConcurrently() const
{
   return IsOpen() && !fView && !fSource->IsRemote() && !GetCacheRead();
}

bool SourceFile::ReadConcurrently(Long64_t position, char* buffer, Int_t length)
{
   bool requested = false;
   const bool read = fSource->Read(position, buffer, length, &requested);
   if (requested) {
      fConcurrentCalls.fetch_add(1, std::memory_order_relaxed);
      fConcurrentBytes.fetch_add(length, std::memory_order_relaxed);
      CountForProcess(length);
   }
   return read;
}

Long64_t SourceFile::GetBytesRead() const
{
   return fBytesRead + fConcurrentBytes.load(std::memory_order_relaxed);
}

Int_t SourceFile::GetReadCalls() const
{
   return fReadCalls + fConcurrentCalls.load(std::memory_order_relaxed);
}

void SourceFile::SetReadCalls(Int_t calls)
{
   fReadCalls = calls;
   fConcurrentCalls.store(0, std::memory_order_relaxed);
}

Bool_t SourceFile::ReadBuffer(char* buffer, Int_t length)
{
   return ReadBuffer(buffer, GetRelOffset(), length);
}

// ROOT's read cache fills itself with one call of this for all the blocks it holds: one request for a
// remote file. Without a buffer ROOT asks whether reading ahead asynchronously is possible: it is not.
Bool_t SourceFile::ReadBuffers(char* buffer, Long64_t* positions, Int_t* lengths, Int_t count)
{
   if (!buffer)
      return kTRUE;
   if (!IsOpen() || count < 0)
      return kTRUE;
   Ranges ranges;
   Int_t total = 0;
   for (Int_t i = 0; i < count; ++i) {
      if (lengths[i] < 0 || (fView && positions[i] + lengths[i] > fView->fSize))
         return kTRUE;
      ranges.emplace_back(positions[i], lengths[i]);
      total += lengths[i];
   }
   if (!fSource->ReadRanges(buffer, ranges)) {
      // ROOT's cache takes its blocks for read once it has asked for them, whether the read worked or
      // not, and would hand out whatever its buffer held before. Emptied, it sends every read of this
      // batch to the source, which fails it or serves what it truly holds.
      if (TFileCacheRead* cache = GetCacheRead())
         cache->Prefetch(0, 0);
      return kTRUE;
   }
   CountRequest(total);
   for (const auto& range : ranges) {
      Patch(range.first, buffer, range.second);
      buffer += range.second;
   }
   return kFALSE;
}

Int_t SourceFile::SysClose(Int_t)
{
   if (fSource && !fKeepSource)
      fSource->Close();
   return 0;
}

// Every read goes through ReadBuffer; this serves a caller that reads at the position of SysSeek.
Int_t SourceFile::SysRead(Int_t, void* buffer, Int_t length)
{
   if (!IsOpen() || !ReadSource(fPosition, static_cast<char*>(buffer), length))
      return -1;
   fPosition += length;
   return length;
}

Long64_t SourceFile::SysSeek(Int_t descriptor, Long64_t offset, Int_t whence)
{
   if (fD >= 0) {
      const Long64_t at = TFile::SysSeek(descriptor, offset, whence);
      if (at >= 0)
         fPosition = at;
      return at;
   }
   switch (whence) {
   case SEEK_SET: fPosition = offset; break;
   case SEEK_CUR: fPosition += offset; break;
   case SEEK_END: fPosition = GetSize() + offset; break;
   default: return -1;
   }
   return fPosition;
}

Int_t SourceFile::SysStat(Int_t, Long_t* id, Long64_t* size, Long_t* flags, Long_t* modtime)
{
   *id = 0;
   *flags = 0;
   *modtime = 0;
   *size = GetSize();
   return *size < 0 ? 1 : 0;
}

} // namespace detail
} // namespace md
