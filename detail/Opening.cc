#include "detail/Opening.h"

#include "MdFileName.h"
#include "detail/ByteSource.h"
#include "detail/ErrorLine.h"
#include "detail/FormatCheck.h"
#include "detail/SourceFile.h"
#include "detail/StoredClasses.h"
#include "detail/WriteLock.h"

#include <Compression.h>
#include <TFile.h>
#include <TKey.h>
#include <THashList.h>
#include <TList.h>
#include <TROOT.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace detail {

namespace {

const char* ModeOption(int mode)
{
   switch (mode) {
   case File::eRead: return "read";
   case File::eRecreate: return "recreate";
   case File::eUpdate: return "update";
   default: return nullptr;
   }
}

/// The setting a file opened for writing gets: ROOT's own form, algorithm x 100 + level, with ROOT's
/// "the process's default algorithm" (0) replaced by zlib, so that no .rootrc or global setting picks
/// an algorithm that older readers cannot read. -1 for what is not a setting ROOT can write.
int WriteCompression(int compression)
{
   using Algorithm = ROOT::RCompressionSetting::EAlgorithm;
   const int algorithm = compression / 100;
   const int level = compression % 100;
   if (compression < 0 || algorithm >= Algorithm::kUndefined || level > 9)
      return -1;
   if (algorithm == Algorithm::kUseGlobal && level != 0)
      return ROOT::CompressionSettings(Algorithm::kZLIB, level);
   return compression;
}

std::string& LastProblem()
{
   thread_local std::string problem;
   return problem;
}

ReadOpening Unreadable(std::string problem)
{
   ReadOpening opening;
   opening.fHow = ReadOpening::eUnreadable;
   opening.fProblem = std::move(problem);
   return opening;
}

/// The byte source that reading the URL `name` reads: the local file that ROOT would read in its place,
/// or the file through ROOT's client.
OpenedSource OpenUrlSource(const std::string& name, bool& reachedServer)
{
   const std::string path = LocalPath(name);
   if (!path.empty())
      return OpenLocalSource(path, LocalAccess::eRead);
   OpenedSource opened = OpenRemoteSource(name);
   reachedServer = opened.fSource != nullptr;
   return opened;
}

/// The byte source that reading `name` reads, by the one rule of names (MdFileName.h).
///
/// ROOT's first opening of a remote file puts its client's settings into the process's environment
/// (TNetXNGFile::SetEnv, through setenv), and a setenv that grows the environment frees the array that a
/// getenv on another thread may be walking; asking which file a URL names reads the environment too.
/// So openings of URLs go one at a time until one has reached its file through the client, after which
/// ROOT only reads the settings and openings go side by side.
OpenedSource OpenReadSource(const std::string& name)
{
   if (!IsUrl(name))
      return OpenLocalSource(name, LocalAccess::eRead);
   static std::mutex alone;
   static std::atomic<bool> settingsInPlace{false};
   bool reachedServer = false;
   if (settingsInPlace.load(std::memory_order_acquire))
      return OpenUrlSource(name, reachedServer);
   std::unique_lock<std::mutex> first(alone);
   if (settingsInPlace.load(std::memory_order_acquire)) {
      first.unlock();
      return OpenUrlSource(name, reachedServer);
   }
   OpenedSource opened = OpenUrlSource(name, reachedServer);
   if (reachedServer)
      settingsInPlace.store(true, std::memory_order_release);
   return opened;
}

/// Has ROOT open `file` as it stands; false for a zombie or when ROOT throws, after which no file of
/// ROOT's is left current.
bool Start(SourceFile& file, bool create, bool writable)
{
   try {
      return file.Start(create, writable);
   } catch (...) {
      gROOT->cd();
      return false;
   }
}

// TFile::Recover takes every record header it finds, even that of a record cut short, and when fewer
// than a header's bytes are left it takes the previous header again: such keys read garbage or an
// event twice, and leave the list here.
void KeepReadableKeys(TFile& file)
{
   TList* keys = file.GetListOfKeys();
   std::set<Long64_t> seen;
   for (TObjLink* link = keys->FirstLink(); link;) {
      TObjLink* next = link->Next();
      TKey* key = dynamic_cast<TKey*>(link->GetObject());
      if (!key || !seen.insert(key->GetSeekKey()).second || !IsRecordReadable(file, *key)) {
         keys->Remove(link);
         delete key;
      }
      link = next;
   }
}

/// Reads an incomplete file through ROOT's recovery: ROOT sees it through the check's view, as the file
/// of a writer that died after its last whole, sound record, and recovers the keys of those records.
ReadOpening OpenRecovered(const std::string& name, std::unique_ptr<ByteSource> source, const FormatCheck& check)
{
   ReadOpening opening;
   opening.fHow = ReadOpening::eUnrecoverable;
   // ROOT makes a file whose class descriptions it cannot read a zombie; the events it holds are read
   // with the library's own descriptions then, which serve every class version this library writes.
   for (const bool hideClassDescriptions : {false, true}) {
      if (!source || (hideClassDescriptions && !check.HasClassDescriptions()))
         break;
      std::unique_ptr<SourceFile> file(new SourceFile(name, std::move(source)));
      file->SetView(check.MakeRecoveryView(hideClassDescriptions));
      if (Start(*file, false, false)) {
         try {
            KeepReadableKeys(*file);
         } catch (...) {
            break;
         }
         // As ROOT refuses a file from which it recovers no key.
         if (file->GetNkeys() > 0) {
            opening.fHow = ReadOpening::eRecovered;
            opening.fRecoveredKeys = file->GetNkeys();
            opening.fFile = std::move(file);
         }
         break;
      }
      source = file->ReleaseSource();
   }
   return opening;
}

ReadOpening Opened(TFile* file, ReadOpening::How how)
{
   ReadOpening opening;
   opening.fFile.reset(file);
   opening.fHow = file ? how : ReadOpening::eUnreadable;
   return opening;
}

/// The events among the keys of `file`, for the line that tells what a recovery got.
unsigned int EventKeys(TFile& file)
{
   unsigned int events = 0;
   TIter next(file.GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next()))
      if (std::strcmp(key->GetClassName(), Event::Class_Name()) == 0)
         ++events;
   return events;
}

TFile* OpenRead(const char* name)
{
   ReadOpening opening = OpenForReading(name);
   if (opening.fHow == ReadOpening::eRecovered) {
      const unsigned int events = EventKeys(*opening.fFile);
      WriteErrorLine("Recovered " + std::to_string(events) + (events == 1 ? " event" : " events") +
                     " from incomplete file: " + name);
   }
   LastProblem() = opening.fProblem;
   return opening.fFile.release();
}

/// A file opened for writing through its local source, or null.
TFile* StartWriting(const char* name, std::unique_ptr<ByteSource> source, bool create, int setting)
{
   std::unique_ptr<SourceFile> file(new SourceFile(name, std::move(source), setting));
   return Start(*file, create, true) ? file.release() : nullptr;
}

const char* const kAnotherWriter = "another writer has it open for writing";

TFile* RefuseSecondWriter()
{
   LastProblem() = kAnotherWriter;
   return nullptr;
}

/// Opens `name` for writing in `mode` (eRecreate or eUpdate) once the format checks allow it, as its
/// only writer (WriteLock.h): the file is locked before anything of it is read or written, and a file
/// that is to be replaced is not taken from a writer that has it. Only a local name is written; one that
/// holds something other than a regular file is never opened nor replaced (a FIFO would block the opening
/// for ever); a file whose header is beyond use is only replaced, and an incomplete one is updated only
/// when ROOT recovers it in place. `setting` is ROOT's compression setting for the TFile.
TFile* OpenWrite(const char* name, File::Mode mode, int setting)
{
   if (IsUrl(name)) {
      LastProblem() = "a URL: files are written only to local paths";
      WriteErrorLine(std::string("Files are written only to local paths, not to URLs: ") + name);
      return nullptr;
   }
   std::unique_ptr<ReplacedFileLock> replaced;
   if (mode == File::eRecreate) {
      replaced.reset(new ReplacedFileLock(name));
      if (replaced->IsHeld())
         return RefuseSecondWriter();
   }
   bool created = false;
   OpenedSource opened =
      OpenLocalSource(name, mode == File::eRecreate ? LocalAccess::eRecreate : LocalAccess::eUpdate, &created);
   LastProblem() = opened.fDescription;
   if (!opened.fSource)
      return nullptr;
   if (LockForWriting(opened.fSource->GetDescriptor()) == Locking::eHeld)
      return RefuseSecondWriter();
   if (created)
      return StartWriting(name, std::move(opened.fSource), true, setting);
   const FormatCheck check(*opened.fSource);
   if (!check.CanUpdate()) {
      LastProblem() = check.GetState() == FormatCheck::eUnusable ? "not a ROOT file, or damaged beyond use"
                                                                 : "damaged, or not closed: it is not updated";
      return nullptr;
   }
   return StartWriting(name, std::move(opened.fSource), false, setting);
}

} // namespace

ReadOpening OpenForReading(const char* name)
{
   OpenedSource opened = OpenReadSource(name);
   if (!opened.fSource)
      return Unreadable(opened.fDescription);
   std::unique_ptr<ByteSource> source = std::move(opened.fSource);
   FormatCheck check(*source);
   switch (check.GetState()) {
   case FormatCheck::eUnusable: {
      ReadOpening opening;
      opening.fHow = ReadOpening::eUnusable;
      opening.fProblem = "not a ROOT file, or damaged beyond use";
      return opening;
   }
   case FormatCheck::eIncomplete: return OpenRecovered(name, std::move(source), check);
   case FormatCheck::eSound: break;
   }
   std::unique_ptr<SourceFile> file(new SourceFile(name, std::move(source)));
   if (Start(*file, false, false))
      return Opened(file.release(), ReadOpening::eAsItStands);
   source = file->ReleaseSource();
   if (!source)
      return Unreadable("");
   const FormatCheck forRecovery(*source, true);
   return OpenRecovered(name, std::move(source), forRecovery);
}

TFile* OpenFile(const char* name, File::Mode mode, int compression)
{
   LastProblem().clear();
   if (!ModeOption(mode)) {
      WriteErrorLine("File:: Unknown mode " + std::to_string(static_cast<int>(mode)));
      return nullptr;
   }
   const int setting = WriteCompression(compression);
   if (setting < 0) {
      WriteErrorLine("File:: Unknown compression " + std::to_string(compression));
      return nullptr;
   }
   if (!name)
      name = "";
   TFile* file = mode == File::eRead ? OpenRead(name) : OpenWrite(name, mode, setting);
   if (!file) {
      // A writer that finds another at work is told so on the line itself.
      const bool busy = LastProblem() == kAnotherWriter;
      WriteErrorLine(std::string("Error opening file: ") + name +
                     (busy ? std::string(" (") + kAnotherWriter + ")" : ""));
      return nullptr;
   }
   LastProblem().clear();
   // A file opened for update keeps the setting stored in it, which may be 1: "the process's default".
   if (mode != File::eRead)
      file->SetCompressionSettings(setting);
   return file;
}

const std::string& LastOpeningProblem()
{
   return LastProblem();
}

namespace {

/// Keys per used bucket of a directory's hash table from which deleting the keys ourselves is quicker
/// than ROOT's Close. Files of events have 2.6 at 10,000 keys, where ROOT's way is quicker, and 20 at
/// 100,000, where opening and closing then take 0.6 of TFile::Open and delete.
const float kKeysPerBucketToDrop = 5;

/// Deletes the keys of a file opened for reading ahead of ROOT's Close, when the directory's hash table
/// holds many keys per used bucket. ROOT's teardown takes each key out of that table twice, once before
/// deleting it and once more from its destructor, each time through the key's bucket; key names that
/// differ only in their numbers fill few buckets (100,000 keys, 20 a bucket), and closing such a file
/// took a quarter of a second on one thread, at the end of every walk. With the list emptied first the
/// destructor finds an empty table. A table of short buckets is left to ROOT, which is quicker there.
void DropKeysOfReadFile(TFile& file)
{
   THashList* keys = dynamic_cast<THashList*>(file.GetListOfKeys());
   if (!keys || keys->AverageCollisions() < kKeysPerBucketToDrop)
      return;
   std::vector<TObject*> owned;
   owned.reserve(static_cast<std::size_t>(keys->GetSize()));
   for (TObject* key : *keys)
      owned.push_back(key);
   keys->Clear("nodelete");
   for (TObject* key : owned)
      delete key;
}

} // namespace

// ROOT marks every failed or short write (and a failed sync) with kWriteError, so a key list or class
// descriptions that did not reach the disk show there, and so does an earlier failed write after which
// ROOT stopped writing to the file at all.
bool CloseFile(TFile& file)
{
   if (!file.IsOpen())
      return true;
   const bool writing = std::strcmp(file.GetOption(), "READ") != 0;
   if (writing)
      RestoreTitles(); // ROOT writes the class descriptions now
   bool closed = true;
   try {
      if (!writing)
         DropKeysOfReadFile(file);
      file.Close("");
   } catch (...) {
      closed = false;
   }
   if (writing && (!closed || file.TestBit(TFile::kWriteError))) {
      WriteErrorLine(std::string("Error closing file: ") + file.GetName());
      return false;
   }
   return true;
}

} // namespace detail
} // namespace md
