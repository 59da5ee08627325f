#include "detail/Opening.h"

#include "detail/ErrorLine.h"
#include "detail/FormatCheck.h"
#include "detail/RecoveryFile.h"
#include "detail/StoredClasses.h"
#include "detail/WriteLock.h"

#include <Compression.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>
#include <TSystem.h>
#include <TUrl.h>

#include <cstring>
#include <string>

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

/// Opens through ROOT; a zombie (ROOT made the object but cannot use the file) counts as a failure, and
/// so does an exception from ROOT, after which no file of ROOT's is left current.
TFile* OpenRoot(const char* name, const char* option, int compression = 1)
{
   try {
      TFile* file = TFile::Open(name, option, "", compression, 0);
      if (file && file->IsZombie()) {
         delete file;
         return nullptr;
      }
      return file;
   } catch (...) {
      gROOT->cd();
      return nullptr;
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

/// The local file that ROOT takes `name` for (without URL options, "~" and variables expanded), or
/// empty for a name that ROOT reads from elsewhere (a remote protocol), whose bytes are ROOT's alone.
std::string LocalPath(const char* name)
{
   const TUrl url(name, kTRUE);
   if (!url.IsValid() || std::strcmp(url.GetProtocol(), "file") != 0)
      return std::string();
   char* expanded = gSystem->ExpandPathName(url.GetFile());
   if (!expanded)
      return std::string();
   std::string path(expanded);
   delete[] expanded;
   return path;
}

/// Reads an incomplete file through ROOT's recovery.
ReadOpening OpenRecovered(const std::string& path, const FormatCheck& check)
{
   ReadOpening opening;
   opening.fHow = ReadOpening::eUnrecoverable;
   try {
      opening.fFile.reset(RecoveryFile::Open(path, check));
   } catch (...) {
      gROOT->cd();
   }
   if (opening.fFile) {
      opening.fHow = ReadOpening::eRecovered;
      opening.fRecoveredKeys = opening.fFile->GetNkeys();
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
   return opening.fFile.release();
}

/// Whether the format checks let ROOT open the file for writing in `mode`. A name that holds something
/// other than a regular file is never opened nor replaced (a FIFO would block the opening for ever); a
/// file whose header is beyond use is only replaced, and an incomplete one is updated only when ROOT
/// recovers it in place.
bool MayWrite(const FormatCheck& check, File::Mode mode)
{
   switch (check.GetState()) {
   case FormatCheck::eNotRegular: return false;
   case FormatCheck::eAbsent: return true;
   case FormatCheck::eUnusable: return mode == File::eRecreate;
   case FormatCheck::eIncomplete:
   case FormatCheck::eSound: return mode == File::eRecreate || check.CanUpdate();
   }
   return false;
}

const char* const kAnotherWriter = "another writer has it open for writing";

/// ROOT made a file that another writer took first: it goes without a byte more of this writer's.
void GiveUp(TFile* file)
{
   file->SetWritable(kFALSE);
   delete file;
}

/// Opens `name` for writing (`option` "recreate" or "update") once the format checks allow it, as its
/// only writer: the file is locked (WriteLock) before the checks look at it and ROOT opens it, and stays
/// locked while it is open. `setting` is ROOT's compression setting for the TFile. Null when the file
/// may not be written; `why` says why when the writer must be told (another writer has it).
TFile* OpenWrite(const char* name, const char* option, File::Mode mode, int setting, std::string& why)
{
   const std::string path = LocalPath(name);
   if (path.empty())
      return *name ? OpenRoot(name, option, setting) : nullptr;
   WriteLock::Outcome locked = WriteLock::eUnavailable;
   WriteLock lock = WriteLock::Take(path, locked);
   if (locked == WriteLock::eHeld) {
      why = kAnotherWriter;
      return nullptr;
   }
   const FormatCheck check(path);
   if (!MayWrite(check, mode))
      return nullptr;
   TFile* file = OpenRoot(name, option, setting);
   if (!file)
      return nullptr;
   // ROOT makes a file of its own where it recreates one or updates a name that held none: the lock goes
   // over to it.
   if (mode == File::eRecreate || locked == WriteLock::eUnavailable) {
      WriteLock::Outcome relocked = WriteLock::eUnavailable;
      WriteLock created = WriteLock::TakeOpened(path, *file, relocked);
      if (relocked == WriteLock::eHeld) {
         GiveUp(file);
         why = kAnotherWriter;
         return nullptr;
      }
      lock = std::move(created);
   }
   HoldWhileOpen(*file, std::move(lock));
   return file;
}

} // namespace

ReadOpening OpenForReading(const char* name)
{
   const std::string path = LocalPath(name);
   if (path.empty())
      return Opened(*name ? OpenRoot(name, "read") : nullptr, ReadOpening::eAsItStands);
   const FormatCheck check(path);
   switch (check.GetState()) {
   case FormatCheck::eAbsent:
   case FormatCheck::eNotRegular: return Opened(nullptr, ReadOpening::eUnreadable);
   case FormatCheck::eUnusable: {
      ReadOpening opening;
      opening.fHow = ReadOpening::eUnusable;
      return opening;
   }
   case FormatCheck::eIncomplete: return OpenRecovered(path, check);
   case FormatCheck::eSound: break;
   }
   if (TFile* file = OpenRoot(name, "read"))
      return Opened(file, ReadOpening::eAsItStands);
   return OpenRecovered(path, FormatCheck(path, true));
}

TFile* OpenFile(const char* name, File::Mode mode, int compression)
{
   const char* option = ModeOption(mode);
   if (!option) {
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
   std::string why;
   TFile* file = mode == File::eRead ? OpenRead(name) : OpenWrite(name, option, mode, setting, why);
   if (!file) {
      WriteErrorLine(std::string("Error opening file: ") + name + (why.empty() ? "" : " (" + why + ")"));
      return nullptr;
   }
   // A file opened for update keeps the setting stored in it, which may be 1: "the process's default".
   if (mode != File::eRead)
      file->SetCompressionSettings(setting);
   return file;
}

// ROOT marks every failed or short write (and a failed sync) with kWriteError, so a key list or class
// descriptions that did not reach the disk show there, and so does an earlier failed write after which
// ROOT stopped writing to the file at all.
bool CloseFile(TFile& file)
{
   if (!file.IsOpen()) {
      LetGo(file);
      return true;
   }
   const bool writing = std::strcmp(file.GetOption(), "READ") != 0;
   if (writing)
      RestoreTitles(); // ROOT writes the class descriptions now
   bool closed = true;
   try {
      file.Close("");
   } catch (...) {
      closed = false;
   }
   LetGo(file); // only once the file is written out
   if (writing && (!closed || file.TestBit(TFile::kWriteError))) {
      WriteErrorLine(std::string("Error closing file: ") + file.GetName());
      return false;
   }
   return true;
}

} // namespace detail
} // namespace md
