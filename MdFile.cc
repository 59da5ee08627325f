#include "MdFile.h"

#include "MdKey.h"
#include "detail/ErrorLine.h"
#include "detail/EventRead.h"
#include "detail/Opening.h"
#include "detail/ReadAhead.h"

#include <TDirectory.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace md {

namespace {

void ReportWriteFailure()
{
   detail::WriteErrorLine("Error trying to write in root file");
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
         detail::CloseFile(*file);
   fFiles.clear();
}

int File::Open(const char* name, Mode mode)
{
   return Open(name, mode, kDefaultCompression);
}

int File::Open(const char* name, Mode mode, int compression)
{
   TFile* file = detail::OpenFile(name, mode, compression);
   if (!file)
      return eFailure;
   fFiles.push_back(counted_ptr<TFile>(file));
   Rewind();
   return eOk;
}

int File::Open(const char* names)
{
   std::istringstream words(names ? names : "");
   std::string name;
   while (words >> name) {
      TFile* file = detail::OpenFile(name.c_str(), eRead, kDefaultCompression);
      if (!file)
         return eFailure;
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
      if (!detail::CloseFile(*file))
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
   const std::size_t before = fCurrentFile;
   const bool more = NextPosition(fCurrentFile, fKeyIter, key);
   ++fCycle;
   // The read-ahead link: the walk has left a file, or fetches the next records with this one.
   if (fCurrentFile != before)
      detail::EndReadAhead(*fFiles[before]);
   if (!more) {
      fKeyIter.reset();
      fCurrentFile = fFiles.size();
      return eEnd;
   }
   if (key)
      if (detail::ReadAhead* ahead = detail::ReadAheadOf(*fFiles[fCurrentFile]))
         ahead->BeforeNext(*key, *fKeyIter);
   return ReadObj(key, event);
}

int File::ReadObj(TKey* key, Event& event)
{
   if (IsOpen(fCurrentFile))
      fFiles[fCurrentFile]->cd();
   if (!key)
      return eFailure;
   return detail::ReadKey(*key, static_cast<ID>(fCycle), event);
}

int File::Read(Event& event, unsigned int position)
{
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found != eOk)
      return found;
   const TDirectory::TContext keepCurrentDirectory;
   if (TFile* file = key->GetFile())
      if (detail::ReadAhead* ahead = detail::ReadAheadOf(*file))
         ahead->BeforePosition(fPositions, position - 1);
   return detail::ReadKey(*key, position, event);
}

unsigned int File::NumberOfEvents()
{
   unsigned int count = 0;
   for (std::size_t i = 0; i < fFiles.size(); ++i)
      if (IsOpen(i))
         count += static_cast<unsigned int>(fFiles[i]->GetNkeys());
   return count;
}

unsigned int File::PositionsOfFile(unsigned int keys, bool first)
{
   return keys == 0 && !first ? 1 : keys;
}

// The walk of NextPosition ends where it would enter a file that is not open.
unsigned int File::NumberOfPositions()
{
   unsigned int count = 0;
   for (std::size_t i = 0; IsOpen(i); ++i)
      count += PositionsOfFile(static_cast<unsigned int>(fFiles[i]->GetNkeys()), i == 0);
   return count;
}

int File::GetKeyName(unsigned int position, std::string& name)
{
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found != eOk)
      return found;
   if (!detail::NamesAnEvent(*key))
      return eFailure;
   name = key->GetName();
   return eOk;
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
// the same to both. The room for every position is taken up front: the index holds one pointer per
// position and never grows past that.
void File::IndexPositions()
{
   fIndexedKeys.assign(fFiles.size(), -1);
   for (std::size_t i = 0; i < fFiles.size(); ++i)
      if (IsOpen(i))
         fIndexedKeys[i] = fFiles[i]->GetNkeys();
   std::vector<TKey*> positions;
   positions.reserve(NumberOfPositions());
   std::size_t file = 0;
   std::unique_ptr<TIter> walk(new TIter(fFiles[0]->GetListOfKeys()));
   TKey* key = nullptr;
   while (NextPosition(file, walk, key))
      positions.push_back(key);
   fPositions.swap(positions);
}

} // namespace md
