#include "MdFile.h"

#include "MdFileCheck.h"
#include "MdKey.h"
#include "MdRecoveryFile.h"
#include "StoredTitles.h"

#include <Compression.h>
#include <TClass.h>
#include <TDirectory.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>
#include <TSystem.h>
#include <TUrl.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace md {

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

// ---- Compression ----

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

bool OpensForWriting(File::Mode mode)
{
   return mode == File::eRecreate || mode == File::eUpdate;
}

/// Prints one line on standard error in a single write, so that the lines of files opened on several
/// threads at once (md::ForEachEvent) come out whole.
void Report(const std::string& line)
{
   std::cerr << (line + '\n') << std::flush;
}

void ReportOpenFailure(const char* name)
{
   Report(std::string("Error opening file: ") + name);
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

/// Opens an incomplete file through ROOT's recovery and says so; null when nothing can be recovered.
TFile* OpenRecovered(const char* name, const std::string& path, const FileCheck& check)
{
   TFile* file = nullptr;
   try {
      file = RecoveryFile::Open(path, check);
   } catch (...) {
      gROOT->cd();
   }
   if (!file)
      return nullptr;
   unsigned int events = 0;
   TIter next(file->GetListOfKeys());
   while (const TKey* key = static_cast<const TKey*>(next()))
      if (std::strcmp(key->GetClassName(), Event::Class_Name()) == 0)
         ++events;
   Report("Recovered " + std::to_string(events) + (events == 1 ? " event" : " events") +
          " from incomplete file: " + name);
   return file;
}

/// Opens `name` in `mode` once the file checks allow it. A name that holds something other than a
/// regular file is never opened nor replaced (a FIFO would block the opening for ever); a file whose
/// header is beyond use never reaches ROOT; a file ROOT cannot open as it stands is read through its
/// recovery, and is not written to. `compression` is ROOT's setting for the TFile.
TFile* OpenChecked(const char* name, const char* option, File::Mode mode, int compression)
{
   const std::string path = LocalPath(name);
   if (path.empty())
      return *name ? OpenRoot(name, option, compression) : nullptr;
   const FileCheck check(path);
   switch (check.GetState()) {
   case FileCheck::eNotRegular: return nullptr;
   case FileCheck::eAbsent: return mode == File::eRead ? nullptr : OpenRoot(name, option, compression);
   case FileCheck::eUnusable: return mode == File::eRecreate ? OpenRoot(name, option, compression) : nullptr;
   case FileCheck::eIncomplete:
      if (mode == File::eRecreate || (mode == File::eUpdate && check.CanUpdate()))
         return OpenRoot(name, option, compression);
      return mode == File::eRead ? OpenRecovered(name, path, check) : nullptr;
   case FileCheck::eSound: break;
   }
   if (mode == File::eUpdate && !check.CanUpdate())
      return nullptr;
   TFile* file = OpenRoot(name, option, compression);
   if (!file && mode == File::eRead)
      file = OpenRecovered(name, path, FileCheck(path, true));
   return file;
}

void ReportWriteFailure()
{
   Report("Error trying to write in root file");
}

/// Has ROOT write out and close `file`. False, after an error line, when the file was open for writing
/// and ROOT could not write all of it: ROOT marks every failed or short write (and a failed sync) with
/// kWriteError, so a key list or class descriptions that did not reach the disk show there, and so does
/// an earlier failed write after which ROOT stopped writing to the file at all.
bool CloseRoot(TFile& file)
{
   if (!file.IsOpen())
      return true;
   const bool writing = std::strcmp(file.GetOption(), "READ") != 0;
   if (writing)
      titles::Restore(); // ROOT writes the class descriptions now
   bool closed = true;
   try {
      file.Close("");
   } catch (...) {
      closed = false;
   }
   if (writing && (!closed || file.TestBit(TFile::kWriteError))) {
      Report(std::string("Error closing file: ") + file.GetName());
      return false;
   }
   return true;
}

/// Hands the event to ROOT to store in the current directory under `name`; ROOT's byte count, 0 when
/// ROOT threw.
Int_t StoreEvent(Event& event, const std::string& name)
{
   try {
      return event.Write(name.c_str(), 0, 0);
   } catch (...) {
      return 0;
   }
}

/// The event stored under `key`, or null when the key yields no object or something else, when its
/// record is not one ROOT can read safely, or when ROOT throws while reading it.
std::unique_ptr<Event> ReadEvent(TKey* key)
{
   try {
      // For a class that does not derive from TObject, ReadObj hands back the object's address as a
      // TObject*; a run-time type test on it would crash. The key names its class, so such keys are not
      // read at all.
      // An md::Event itself, what nearly every key holds, needs no look-up of its class by name.
      if (std::strcmp(key->GetClassName(), Event::Class_Name()) != 0) {
         const TClass* stored = TClass::GetClass(key->GetClassName());
         if (!stored || !stored->InheritsFrom(Event::Class()))
            return nullptr;
      }
      TFile* file = key->GetFile();
      if (!file || !FileCheck::IsReadable(*file, *key))
         return nullptr;
      std::unique_ptr<TObject> object(key->ReadObj());
      if (!dynamic_cast<Event*>(object.get()))
         return nullptr;
      std::unique_ptr<Event> event(static_cast<Event*>(object.release()));
      if (!FileCheck::IsSoundTree(*event)) {
         FileCheck::Dismantle(*event); // destroying it as it stands would free what it does not own
         return nullptr;
      }
      return event;
   } catch (...) {
      return nullptr;
   }
}

} // namespace

File::File() : fFiles(), fCurrentFile(0), fKeyIter(), fCycle(0), fPositions(), fIndexedKeys() {}

File::File(const char* name, Mode mode) : File()
{
   Open(name, mode);
}

File::File(const char* name, Mode mode, int compression) : File()
{
   Open(name, mode, compression);
}

File::File(std::vector<std::string> names) : File()
{
   for (const std::string& name : names)
      Open(name.c_str(), eRead);
}

File::File(int argc, char** argv) : File()
{
   for (int i = 0; i < argc; ++i)
      Open(argv[i], eRead);
}

// The copy shares the files and gets a key walk of its own, standing where the source's stands; it
// indexes the positions itself when it needs them.
File::File(const File& other)
   : fFiles(other.fFiles), fCurrentFile(other.fCurrentFile),
     fKeyIter(other.fKeyIter ? new TIter(*other.fKeyIter) : nullptr), fCycle(other.fCycle), fPositions(), fIndexedKeys()
{
}

File& File::operator=(const File& other)
{
   if (this != &other) {
      File copy(other);
      fFiles.swap(copy.fFiles);
      std::swap(fCurrentFile, copy.fCurrentFile);
      fKeyIter.swap(copy.fKeyIter);
      std::swap(fCycle, copy.fCycle);
      fPositions.swap(copy.fPositions);
      fIndexedKeys.swap(copy.fIndexedKeys);
   }
   return *this;
}

// The key walk goes first: it points into a key list that the last holder of a file destroys. A file
// that this File holds alone would be closed by its destruction anyway; closing it here first is what
// lets a failure to write it out reach standard error.
File::~File()
{
   fKeyIter.reset();
   for (counted_ptr<TFile>& file : fFiles)
      if (file.use_count() == 1)
         CloseRoot(*file);
   fFiles.clear();
}

int File::Open(const char* name, Mode mode)
{
   return Open(name, mode, kDefaultCompression);
}

int File::Open(const char* name, Mode mode, int compression)
{
   const char* option = ModeOption(mode);
   if (!option) {
      Report("File:: Unknown mode " + std::to_string(static_cast<int>(mode)));
      return eFailure;
   }
   const int setting = WriteCompression(compression);
   if (setting < 0) {
      Report("File:: Unknown compression " + std::to_string(compression));
      return eFailure;
   }
   if (!name)
      name = "";
   TFile* file = OpenChecked(name, option, mode, OpensForWriting(mode) ? setting : 1);
   if (!file) {
      ReportOpenFailure(name);
      return eFailure;
   }
   // A file opened for update keeps the setting stored in it, which may be 1: "the process's default".
   if (OpensForWriting(mode))
      file->SetCompressionSettings(setting);
   fFiles.push_back(counted_ptr<TFile>(file));
   Rewind();
   return eOk;
}

int File::Open(const char* names)
{
   std::istringstream words(names ? names : "");
   std::string name;
   while (words >> name) {
      TFile* file = OpenChecked(name.c_str(), "read", eRead, 1);
      if (!file) {
         ReportOpenFailure(name.c_str());
         return eFailure;
      }
      fFiles.push_back(counted_ptr<TFile>(file));
   }
   if (!fFiles.empty())
      Rewind();
   return eOk;
}

int File::Close()
{
   int result = eOk;
   for (counted_ptr<TFile>& file : fFiles)
      if (!CloseRoot(*file))
         result = eFailure;
   fKeyIter.reset();
   fFiles.clear();
   fCurrentFile = 0;
   std::vector<TKey*>().swap(fPositions);
   fIndexedKeys.clear();
   return result;
}

const char* File::GetFileName()
{
   if (!fKeyIter || fCurrentFile >= fFiles.size())
      return "";
   return fFiles[fCurrentFile]->GetName();
}

std::string File::GetFileNames()
{
   if (fFiles.empty())
      return " ";
   std::string names;
   for (const counted_ptr<TFile>& file : fFiles) {
      names += file->GetName();
      names += ' ';
   }
   return names;
}

Long64_t File::GetCycle()
{
   return fCycle;
}

Long64_t File::GetBytesWritten()
{
   return TFile::GetFileBytesWritten();
}

int File::Write(Event& event, bool verbose)
{
   if (!IsOpen(0)) {
      ReportWriteFailure();
      return eFailure;
   }
   TFile* file = fFiles.front().get();
   file->cd();
   const ID previousId = event.GetId();
   ++fCycle;
   event.SetId(static_cast<ID>(fCycle));
   const Key key(event);
   if (verbose) {
      std::cout << "Recovering root file: " << file->GetName() << std::endl;
      std::cout << "Writing event with key: " << key.GetKeyName() << std::endl;
   }
   // No flush follows: TObject::Write hands the key's bytes to the operating system before it returns,
   // and ROOT's recovery finds every such key when a writer dies without closing the file (only the
   // key list and the class descriptions wait for Close), so an event whose Write returned 0 survives.
   if (StoreEvent(event, key.GetKeyName()) <= 0) {
      // ROOT stored nothing (a file opened for reading, a full disk): nothing is counted.
      --fCycle;
      event.SetId(previousId);
      ReportWriteFailure();
      return eFailure;
   }
   return eOk;
}

int File::ReadNext(Event& event)
{
   if (!fKeyIter || !IsOpen(fCurrentFile))
      return eEnd;
   fFiles[fCurrentFile]->cd();
   TKey* key = nullptr;
   const bool more = NextPosition(fCurrentFile, fKeyIter, key);
   ++fCycle;
   if (!more) {
      fKeyIter.reset();
      fCurrentFile = fFiles.size();
      return eEnd;
   }
   return ReadObj(key, event);
}

int File::ReadObj(TKey* key, Event& event)
{
   if (IsOpen(fCurrentFile))
      fFiles[fCurrentFile]->cd();
   if (!key)
      return eFailure;
   const std::unique_ptr<Event> stored = ReadEvent(key);
   if (!stored)
      return eFailure;
   Deliver(*stored, key, static_cast<ID>(fCycle), event);
   return eOk;
}

int File::Read(Event& event, unsigned int position)
{
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found != eOk)
      return found;
   const TDirectory::TContext keepCurrentDirectory;
   const std::unique_ptr<Event> stored = ReadEvent(key);
   if (!stored)
      return eFailure;
   Deliver(*stored, key, position, event);
   return eOk;
}

unsigned int File::NumberOfEvents()
{
   unsigned int count = 0;
   for (std::size_t i = 0; i < fFiles.size(); ++i)
      if (IsOpen(i))
         count += static_cast<unsigned int>(fFiles[i]->GetNkeys());
   return count;
}

int File::GetKeyName(unsigned int position, std::string& name)
{
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found == eOk)
      name = key->GetName();
   return found;
}

// A file can be closed under a File by a copy that shares it; its key list must not be touched then.
bool File::IsOpen(std::size_t file) const
{
   return file < fFiles.size() && fFiles[file]->IsOpen();
}

void File::Rewind()
{
   fCurrentFile = 0;
   TFile* first = fFiles.front().get();
   if (first->IsOpen())
      first->cd();
   fKeyIter.reset(new TIter(first->IsOpen() ? first->GetListOfKeys() : nullptr));
}

// One step of the walk over all files' keys, shared by sequential and random reading. It takes the
// next entry of the current file; when there is none, or it is not a key, it enters the next file and
// takes that file's first entry instead, which occupies the position even when it is no key (`key`
// null). False when there is no further file to enter.
bool File::NextPosition(std::size_t& file, std::unique_ptr<TIter>& walk, TKey*& key)
{
   key = walk ? dynamic_cast<TKey*>(walk->Next()) : nullptr;
   if (key)
      return true;
   walk.reset();
   ++file;
   if (!IsOpen(file))
      return false;
   walk.reset(new TIter(fFiles[file]->GetListOfKeys()));
   key = dynamic_cast<TKey*>(walk->Next());
   return true;
}

// The tree ROOT built moves into the caller's event, which lets go of its old counters: no second copy
// of the tree is made.
void File::Deliver(Event& stored, TKey* key, ID id, Event& event)
{
   event = std::move(stored);
   event.SetId(id);
   event.GetTrigger().SetT3Algorithm(key->GetName());
}

// ---- Random access ----

int File::KeyAt(unsigned int position, TKey*& key)
{
   if (!IsOpen(0))
      return eEnd;
   if (!PositionsCurrent())
      IndexPositions();
   if (position == 0 || position > fPositions.size())
      return eEnd;
   key = fPositions[position - 1];
   return key ? eOk : eFailure;
}

// Every change to the set of files or to their keys shows in the files' key counts or open states:
// opening and closing here, a write here or through a copy, a copy closing the shared files.
bool File::PositionsCurrent() const
{
   if (fIndexedKeys.size() != fFiles.size())
      return false;
   for (std::size_t i = 0; i < fFiles.size(); ++i)
      if (fIndexedKeys[i] != (IsOpen(i) ? fFiles[i]->GetNkeys() : -1))
         return false;
   return true;
}

// The same walk as sequential reading, from the first key of the first file, so that a position means
// the same to both. Room for every key and for one position per file entered without keys is taken up
// front: the index holds one pointer per position and never grows past that.
void File::IndexPositions()
{
   std::size_t room = 0;
   fIndexedKeys.assign(fFiles.size(), -1);
   for (std::size_t i = 0; i < fFiles.size(); ++i)
      if (IsOpen(i)) {
         fIndexedKeys[i] = fFiles[i]->GetNkeys();
         room += static_cast<std::size_t>(fIndexedKeys[i]) + 1;
      }
   std::vector<TKey*> positions;
   positions.reserve(room);
   std::size_t file = 0;
   std::unique_ptr<TIter> walk(new TIter(fFiles[0]->GetListOfKeys()));
   TKey* key = nullptr;
   while (NextPosition(file, walk, key))
      positions.push_back(key);
   fPositions.swap(positions);
}

} // namespace md
