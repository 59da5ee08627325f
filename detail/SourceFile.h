#ifndef MD_DETAIL_SOURCE_FILE_H
#define MD_DETAIL_SOURCE_FILE_H

#include "detail/ByteSource.h"
#include "detail/FormatCheck.h"
#include "detail/ReadAhead.h"

#include <TFile.h>

#include <atomic>
#include <memory>
#include <string>

namespace md {
namespace detail {

/// ROOT's file over a ByteSource: every file the file layer opens is one of these, so that ROOT opens
/// exactly the file that the name stands for (a local name taken literally, a URL through ROOT's client)
/// and reads exactly the bytes that the format checks read before it, most of them kept from the checks.
/// A local file is written through its descriptor as ROOT writes any file.
///
/// The pattern is TMemFile's: a TFile subclass constructed in ROOT's "WEB" form, so that the opening
/// (TFile::Init, in Start) runs once the subclass exists and the checks have passed. With a view, ROOT
/// sees the file as FormatCheck::View shows it (its patches over the file's own bytes, and its length),
/// to recover what an incomplete file holds; nothing is written to such a file. Internal to the library,
/// not installed.
class SourceFile : public TFile {
public:
   /// Takes `source` for the file that `name` names, as GetName() then says; `compression` is ROOT's
   /// setting for what is written. Nothing is read yet.
   SourceFile(const std::string& name, std::unique_ptr<ByteSource> source, int compression = 1);
   ~SourceFile() override;

   /// Shows the file to ROOT as `view` shows it; before Start, for reading only.
   void SetView(const FormatCheck::View& view);
   /// Has ROOT open the file: an existing one for reading or (with `writable`) for update, or a new one
   /// (`create`). False when ROOT cannot, and the file is then a zombie. What the source kept for the
   /// opening is let go of either way.
   bool Start(bool create, bool writable);
   /// The source of a file that did not start, for another try with another view.
   std::unique_ptr<ByteSource> ReleaseSource();

   /// The read-ahead of a remote file, made when first asked for; null for a local one.
   ReadAhead* GetReadAhead();
   /// Lets go of the read-ahead and of the memory it holds.
   void EndReadAhead();

   // The reads go to the source, and GetReadCalls() counts the requests that went out: system calls for
   // a local file, requests to the server for a remote one (a vector read is one); what the source kept
   // or ROOT's read cache holds is no request.
   Bool_t IsOpen() const override;
   Long64_t GetSize() const override;
   Bool_t ReadBuffer(char* buffer, Int_t length) override;
   Bool_t ReadBuffer(char* buffer, Long64_t position, Int_t length) override;
   Bool_t ReadBuffers(char* buffer, Long64_t* positions, Int_t* lengths, Int_t count) override;
   /// With the requests of ReadConcurrently, which counts apart from ROOT's own counters.
   Long64_t GetBytesRead() const override;
   Int_t GetReadCalls() const override;
   void SetReadCalls(Int_t calls = 0) override;

   /// Whether ReadConcurrently serves this file: a local one, as it stands, without ROOT's read cache.
   bool ReadsConcurrently() const;
   /// For such a file, reads `length` bytes at `position` as ReadBuffer does, but leaving the file's
   /// position alone, so that several threads may read at once (the copies of one md::File that
   /// md::ForEachEvent reads on its threads): the operating system's positioned reads, counted as
   /// ReadBuffer counts. Any other file is read through ReadBuffer, one thread at a time.
   bool ReadConcurrently(Long64_t position, char* buffer, Int_t length);

protected:
   Int_t SysClose(Int_t descriptor) override;
   Int_t SysRead(Int_t descriptor, void* buffer, Int_t length) override;
   Long64_t SysSeek(Int_t descriptor, Long64_t offset, Int_t whence) override;
   Int_t SysStat(Int_t descriptor, Long_t* id, Long64_t* size, Long_t* flags, Long_t* modtime) override;

private:
   /// Reads through the view (when there is one) and counts what went out.
   bool ReadSource(Long64_t position, char* buffer, Int_t length);
   /// Lays the view's patches over bytes read at `position`.
   void Patch(Long64_t position, char* buffer, Int_t length) const;
   void CountRequest(Int_t length);
   void CountForProcess(Int_t length);

   std::unique_ptr<ByteSource> fSource;
   std::unique_ptr<FormatCheck::View> fView; ///< how ROOT sees the file, when not as it stands
   std::unique_ptr<ReadAhead> fReadAhead;    ///< its cache is attached to this file while it lives
   Long64_t fPosition;                       ///< where SysRead reads, for a file without descriptor
   bool fKeepSource;                         ///< closing leaves the source open (ReleaseSource)
   // ReadConcurrently's requests: every thread of a walk counts every event it reads here, and a lock
   // taken that often had the threads of a walk of small events wait for each other.
   std::atomic<Long64_t> fConcurrentBytes;
   std::atomic<Int_t> fConcurrentCalls;
};

} // namespace detail
} // namespace md

#endif
