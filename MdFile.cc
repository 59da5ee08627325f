#include "MdFile.h"

#include "MdKey.h"
#include "detail/ErrorLine.h"
#include "detail/EventRead.h"
#include "detail/EventWrite.h"
#include "detail/Helpers.h"
#include "detail/Opening.h"
#include "detail/DecodeAhead.h"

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

} // namespace

File::File()
   : fFiles(), fCurrentFile(0), fKeyIter(), fCycle(0), fPositions(), fIndexedKeys(), fReader(), fHelpers(), fWriter(),
     fDecodeAhead()
{
}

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
     fKeyIter(other.fKeyIter ? new TIter(*other.fKeyIter) : nullptr), fCycle(other.fCycle), fPositions(),
     fIndexedKeys(), fReader()
{
}

File& File::operator=(const File& other)
{
   if (this != &other) {
      File copy(other);
      Settle();
      fWriter.reset();
      fFiles.swap(copy.fFiles);
      std::swap(fCurrentFile, copy.fCurrentFile);
      fKeyIter.swap(copy.fKeyIter);
      std::swap(fCycle, copy.fCycle);
      fPositions.swap(copy.fPositions);
      fIndexedKeys.swap(copy.fIndexedKeys);
      RestartDecodeAhead();
   }
   return *this;
}

// The key walk goes first: it points into a key list that the last holder of a file destroys. A file
// that this File holds alone would be closed by its destruction anyway; closing it here first is what
// lets a failure to write it out reach standard error.
File::~File()
{
   fDecodeAhead.reset(); // waits for the decoding in hand, which reads the files
   fKeyIter.reset();
   fWriter.reset(); // writes out what the helper threads have in hand, saying so when it fails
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
   if (fDecodeAhead)
      fDecodeAhead->Stop();
   if (fWriter && !fWriter->Flush())
      result = eFailure;
   fWriter.reset();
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
   return Store(event, verbose, [this, &event](const std::string& name) { return Writer().Write(event, name); });
}

int File::Write(std::unique_ptr<Event>& event, bool verbose)
{
   if (!event)
      return eFailure;
   Event& given = *event;
   return Store(given, verbose, [this, &event](const std::string& name) { return Writer().Write(event, name); });
}

int File::Store(Event& event, bool verbose, const std::function<int(const std::string& name)>& write)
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
   // No flush follows: the key's bytes reach the operating system before Write returns (with helper
   // threads, at a later Write or at Close), and ROOT's recovery finds every such key when a writer dies
   // without closing the file (only the key list and the class descriptions wait for Close), so an
   // event whose bytes were written survives.
   const int written = write(key.GetKeyName());
   if (fDecodeAhead && fDecodeAhead->Running())
      RestartDecodeAhead(); // the file's keys changed under the walk ahead
   if (written != eOk) {
      // Nothing of this event is stored (a file that takes nothing, a full disk): nothing is counted.
      --fCycle;
      event.SetId(previousId);
      return eFailure;
   }
   return eOk;
}

void File::SetThreads(unsigned int threads)
{
   fDecodeAhead.reset();
   Settle();
   if (fWriter)
      fWriter->SetHelpers(nullptr);
   fHelpers.reset(threads ? new detail::Helpers(threads) : nullptr);
   if (fWriter)
      fWriter->SetHelpers(fHelpers.get());
   if (fHelpers) {
      fDecodeAhead.reset(new detail::DecodeAhead(*fHelpers, kEventsAheadPerThread * threads));
      RestartDecodeAhead();
   }
}

void File::RestartDecodeAhead()
{
   if (!fDecodeAhead)
      return;
   detail::DecodeAhead::Walk walk;
   walk.fFile = fCurrentFile;
   if (fKeyIter && IsOpen(fCurrentFile))
      walk.fKeys.reset(new TIter(*fKeyIter));
   fDecodeAhead->Restart(std::move(walk));
}

int File::ReadNext(Event& event)
{
   Settle();
   if (!fKeyIter || !IsOpen(fCurrentFile))
      return eEnd;
   fFiles[fCurrentFile]->cd();
   TKey* key = nullptr;
   const std::size_t before = fCurrentFile;
   const bool more = NextPosition(fCurrentFile, fKeyIter, key);
   ++fCycle;
   // The read-ahead link: the walk has left a file, or fetches the next records with this one.
   if (fCurrentFile != before)
      detail::EndRecordReadAhead(*fFiles[before]);
   if (!more) {
      fKeyIter.reset();
      fCurrentFile = fFiles.size();
      if (fDecodeAhead)
         fDecodeAhead->Stop();
      return eEnd;
   }
   if (key)
      detail::BeforeNextRead(*key, *fKeyIter);
   if (fDecodeAhead && fDecodeAhead->Running()) {
      const auto step = [this](detail::DecodeAhead::Walk& walk, TKey*& next) {
         return walk.fKeys && NextPosition(walk.fFile, walk.fKeys, next);
      };
      return fDecodeAhead->Deliver(key, static_cast<ID>(fCycle), event, step, Reader());
   }
   return ReadObj(key, event);
}

int File::ReadObj(TKey* key, Event& event)
{
   if (IsOpen(fCurrentFile))
      fFiles[fCurrentFile]->cd();
   if (!key)
      return eFailure;
   return Reader().Read(*key, static_cast<ID>(fCycle), event);
}

int File::Read(Event& event, unsigned int position)
{
   Settle();
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found != eOk)
      return found;
   const TDirectory::TContext keepCurrentDirectory;
   detail::BeforePositionRead(*key, fPositions, position - 1);
   return Reader().Read(*key, position, event);
}

// The walk's state after position - 1 steps from the start. A position that starts a file after the
// first is the step that enters it, so the walk stands at the end of the file before; any other stands
// inside its file, after the entries of the positions before it.
int File::Seek(unsigned int position)
{
   Settle();
   if (position == 0 || position > NumberOfPositions())
      return eEnd;
   std::size_t file = 0;
   unsigned int before = 0;
   for (;; ++file) {
      const unsigned int positions = PositionsOfFile(static_cast<unsigned int>(fFiles[file]->GetNkeys()), file == 0);
      if (position <= before + positions)
         break;
      before += positions;
   }
   const unsigned int passed = position - before - 1;
   if (file > 0 && passed == 0) {
      fCurrentFile = file - 1;
      fKeyIter.reset(new TIter(static_cast<const TCollection*>(nullptr)));
   } else {
      fCurrentFile = file;
      fKeyIter.reset(new TIter(fFiles[file]->GetListOfKeys()));
      for (unsigned int i = 0; i < passed; ++i)
         fKeyIter->Next();
   }
   fCycle = position - 1;
   RestartDecodeAhead();
   return eOk;
}

unsigned int File::NumberOfEvents()
{
   Settle();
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
   Settle();
   unsigned int count = 0;
   for (std::size_t i = 0; IsOpen(i); ++i)
      count += PositionsOfFile(static_cast<unsigned int>(fFiles[i]->GetNkeys()), i == 0);
   return count;
}

int File::GetKeyName(unsigned int position, std::string& name)
{
   Settle();
   TKey* key = nullptr;
   const int found = KeyAt(position, key);
   if (found != eOk)
      return found;
   if (!detail::NamesAnEvent(*key))
      return eFailure;
   name = key->GetName();
   return eOk;
}

detail::EventWriter& File::Writer()
{
   if (!fWriter) {
      fWriter.reset(new detail::EventWriter(*fFiles.front()));
      fWriter->SetHelpers(fHelpers.get());
   }
   return *fWriter;
}

void File::Settle() const
{
   if (fWriter)
      fWriter->Flush();
}

detail::EventReader& File::Reader()
{
   if (!fReader)
      fReader.reset(new detail::EventReader);
   return *fReader;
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
   RestartDecodeAhead();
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
