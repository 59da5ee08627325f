#include "detail/EventWrite.h"

#include "MdFile.h"
#include "detail/ErrorLine.h"
#include "detail/EventBuffer.h"
#include "detail/EventRead.h"
#include "detail/Helpers.h"

#include <RZip.h>
#include <TArrayC.h>
#include <TFile.h>
#include <TKey.h>
#include <TMath.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

namespace md {
namespace detail {

namespace {

/// Room that a new buffer starts with: a small event fits, and a buffer grows to the largest it met.
const std::size_t kFirstRoom = std::size_t{64} * 1024;

void ReportWriteFailure(const std::string& why = std::string())
{
   WriteErrorLine("Error trying to write in root file" + (why.empty() ? why : ": " + why));
}

/// Why an event of `bytes` serialised (at least `bytes` when `atLeast`, unknown when negative) is refused.
std::string TooLarge(long long bytes, bool atLeast)
{
   const std::string most = std::to_string(kMaxEventBytes) + " bytes (1 GiB) that ROOT can store";
   if (bytes < 0)
      return "the event takes more than the " + most + " serialised";
   return std::string("the event takes ") + (atLeast ? "at least " : "") + std::to_string(bytes) +
          " bytes serialised, more than the " + most;
}

} // namespace

/// The memory of one event on its way: the buffer ROOT streams it into, and its compressed blocks.
struct WriteSlot {
   EventBuffer fBuffer{kFirstRoom};
   Scratch fZipped;
};

/// A key that TObject::Write would make, made in the steps of TKey's own constructor and of
/// TDirectoryFile::WriteTObject, which TKey lets a class of its own take one by one: the steps that
/// touch the file (its list of keys, its place, its writes) on the caller's thread, in call order, and
/// the compression on any. The key's cycle is the only value of its header that its serialised form
/// does not need, so the key joins the list as it is written. It writes from the slot's memory, which it
/// lets go of once written; then it stays in the file's list of keys, whose owner ROOT is, like every key.
class StagedKey : public TKey {
public:
   /// What TKey's constructor does before it streams: the key's name, title and class, and the form of
   /// its header, which the file's end decides.
   StagedKey(const char* name, const char* title, const char* className, TDirectory& directory, WriteSlot& slot)
      : TKey(&directory), fSlot(&slot), fZippedBytes(0)
   {
      SetName(name);
      SetTitle(title);
      Build(&directory, className, -1);
      fLevel = GetFile()->GetCompressionLevel();
      fAlgorithm = GetFile()->GetCompressionAlgorithm();
   }

   /// Step 2: the key header, of the length it will have (written again in WriteOut), then the event.
   /// `elsewhere`: on a thread other than the file's, which the streaming then does not touch: the
   /// classes it marks for the file's class descriptions wait in the buffer for WriteOut.
   void Serialise(const Event& event, bool elsewhere)
   {
      EventBuffer& buffer = fSlot->fBuffer;
      buffer.Restart();
      buffer.SetParent(elsewhere ? nullptr : GetFile());
      Streamer(buffer);
      fKeylen = static_cast<Short_t>(buffer.Length()); // a key header is short
      buffer.MapObject(&event);
      const_cast<Event&>(event).Streamer(buffer);
      fObjlen = buffer.Length() - fKeylen;
      fZippedBytes = 0;
      if (fObjlen > kMaxEventBytes)
         throw EventTooLarge();
   }

   /// Whether what Serialise made elsewhere is what the file's thread would have made: not when the
   /// keys written since the key was built took the file past 2 GB (the header's form), nor when the
   /// stream needed the file itself (a referenced object's process identifier).
   bool IsAsTheFileWouldHaveIt() const
   {
      return (fVersion > 1000) == (GetFile()->GetEND() > TFile::kStartBigFile) && !fSlot->fBuffer.WantedTheFile();
   }
   /// Takes the header's form of a key built now.
   void BuildAgain()
   {
      const TString className = GetClassName(); // Build assigns the name it is given
      Build(GetMotherDir(), className.Data(), -1);
   }

   ~StagedKey() override { fBuffer = nullptr; } // the memory is the slot's

   /// Step 3: the blocks as TKey compresses them; the object stays as it is when it is small, when
   /// compression is off, or when a block does not get smaller.
   void Compress()
   {
      if (fLevel <= 0 || fObjlen <= 256)
         return;
      const Int_t blocks = 1 + (fObjlen - 1) / kMAXZIPBUF;
      const Int_t room = TMath::Max(512, fKeylen + fObjlen + 9 * blocks + 28); // 28: a gap's header
      char* zipped = fSlot->fZipped.Room(static_cast<std::size_t>(room));
      if (!zipped)
         throw std::bad_alloc();
      char* from = fSlot->fBuffer.Buffer() + fKeylen;
      char* to = zipped + fKeylen;
      Int_t done = 0;
      for (Int_t i = 0; i < blocks; ++i) {
         Int_t size = i == blocks - 1 ? fObjlen - i * kMAXZIPBUF : kMAXZIPBUF;
         Int_t made = 0;
         R__zipMultipleAlgorithm(fLevel, &size, from, &size, to, &made,
                                 static_cast<ROOT::RCompressionSetting::EAlgorithm::EValues>(fAlgorithm));
         if (made == 0 || made >= fObjlen)
            return; // stored as it is
         from += kMAXZIPBUF;
         to += made;
         done += made;
      }
      fZippedBytes = done;
   }

   /// Step 4: the key joins the file's list of keys (its cycle), gets its place in the file (TKey::Create,
   /// where ROOT chooses it), its header with both, and is written. Until then no list of the file's
   /// holds it: a key list written meanwhile holds only written keys. False when ROOT found no place.
   bool WriteOut()
   {
      fSlot->fBuffer.MarkClasses(*GetFile());
      fCycle = static_cast<Short_t>(fMotherDir->AppendKey(this)); // as TKey keeps it
      fBuffer = fZippedBytes ? fSlot->fZipped.Data() : fSlot->fBuffer.Buffer();
      Create(fZippedBytes ? fZippedBytes : fObjlen);
      if (!GetSeekKey()) {
         fBuffer = nullptr;
         return false;
      }
      EventBuffer& buffer = fSlot->fBuffer;
      buffer.SetBufferOffset(0);
      Streamer(buffer);
      if (fZippedBytes)
         std::memcpy(fBuffer, buffer.Buffer(), static_cast<std::size_t>(fKeylen));
      GetFile()->SumBuffer(fObjlen);
      WriteFileKeepBuffer();
      fBuffer = nullptr;
      fSlot = nullptr;
      return true;
   }

   /// The bytes the key's place will take at most, before it has one.
   Long64_t MostBytes() const { return static_cast<Long64_t>(fKeylen) + fObjlen; }

   /// Steps 2 (for an event `given` to the writer, else null) and 3 on a helper, as one of the events of
   /// a task: what fails is kept for this key alone, for WriteOut to find, and the others go on.
   void PrepareOnHelper(const Event* given) noexcept
   {
      try {
         if (given)
            Serialise(*given, true);
         Compress();
      } catch (...) {
         fFailure = std::current_exception();
      }
   }
   /// What PrepareOnHelper kept, thrown again.
   void RethrowFailure() const
   {
      if (fFailure)
         std::rethrow_exception(fFailure);
   }

private:
   WriteSlot* fSlot;
   std::exception_ptr fFailure;
   Int_t fZippedBytes; ///< 0 while the object is stored as it is
   Int_t fLevel = 0;
   Int_t fAlgorithm = 0;
};

long long SerialisedAtLeast(const Event& event)
{
   long long samples = 0;
   long long traces = 0;
   for (const Counter* counter : event)
      for (auto m = counter->ModulesBegin(); m != counter->ModulesEnd(); ++m) {
         samples += static_cast<long long>((*m)->RawSamplesSize());
         for (auto c = (*m)->ChannelsBegin(); c != (*m)->ChannelsEnd(); ++c) {
            Channel& channel = const_cast<Channel&>(**c);
            samples += static_cast<long long>(channel.GetSignal().Size());
            for (const auto& timed : channel.GetTimes())
               traces += static_cast<long long>(timed.second.GetSize());
         }
      }
   // A sample's byte count, class tag, version, TObject part and its two numbers.
   return 36 * samples + traces;
}

// ---- EventWriter ----

EventWriter::EventWriter(TFile& file)
   : fFile(file), fHelpers(nullptr), fPending(), fTasks(0), fBatch(), fSerialised(), fFreeSlots(), fFailed(false)
{
}

EventWriter::~EventWriter()
{
   Flush();
}

void EventWriter::SetHelpers(Helpers* helpers)
{
   Flush();
   fHelpers = helpers;
}

std::size_t EventWriter::MostPending() const
{
   return fHelpers ? 2 * fHelpers->Threads() + 1 : 0;
}

std::unique_ptr<WriteSlot> EventWriter::TakeSlot()
{
   if (fFreeSlots.empty())
      return std::unique_ptr<WriteSlot>(new WriteSlot);
   std::unique_ptr<WriteSlot> slot = std::move(fFreeSlots.back());
   fFreeSlots.pop_back();
   return slot;
}

// A slot that held a big event gives its memory back: the next events need not be big.
void EventWriter::GiveBack(std::unique_ptr<WriteSlot> slot)
{
   slot->fZipped.Trim();
   if (static_cast<std::size_t>(slot->fBuffer.BufferSize()) > Scratch::kKeptBytes)
      slot.reset();
   if (slot && fFreeSlots.size() <= MostPending() * File::kSmallEventsPerTask)
      fFreeSlots.push_back(std::move(slot));
}

bool EventWriter::Admits(const Event& event, const std::string& name)
{
   if (fFailed) {
      ReportWriteFailure();
      return false;
   }
   // A file that takes no objects (opened for reading, or after a failed write) refuses in ROOT's words.
   if (!fFile.IsWritable()) {
      event.Write(name.c_str(), 0, 0);
      ReportWriteFailure();
      return false;
   }
   const long long least = SerialisedAtLeast(event);
   if (least > kMaxEventBytes) {
      ReportWriteFailure(TooLarge(least, true));
      return false;
   }
   return true;
}

int EventWriter::Write(const Event& event, const std::string& name)
{
   if (!Admits(event, name))
      return File::eFailure;
   // TKey takes the large form of a key header for a key built past 2 GB; while earlier keys wait for
   // their place, the end of the file is not yet where this key's will be. (The size of an event that the
   // writer took is not known while a helper serialises it.)
   Long64_t waiting = 0;
   bool unknown = false;
   for (const Pending& pending : fPending) {
      unknown = unknown || pending.fEvent;
      if (!pending.fEvent)
         waiting += pending.fKey->MostBytes();
   }
   if (fFile.GetEND() <= TFile::kStartBigFile && (unknown || fFile.GetEND() + waiting > TFile::kStartBigFile) &&
       !Flush())
      return File::eFailure;

   // A refused event leaves no trace: its classes are not marked for the file's class descriptions.
   TArrayC* classIndex = fFile.GetClassIndex();
   const TArrayC classesBefore = classIndex ? *classIndex : TArrayC();
   Pending pending;
   pending.fSlot = TakeSlot();
   try {
      pending.fKey.reset(new StagedKey(name.c_str(), event.GetTitle(), event.ClassName(), fFile, *pending.fSlot));
      pending.fKey->Serialise(event, false);
   } catch (const EventTooLarge&) {
      // A buffer left half-way through a stream is not used again.
      const long long bytes = pending.fKey ? pending.fKey->GetObjlen() : -1;
      pending.fKey.reset();
      if (classIndex)
         *classIndex = classesBefore;
      ReportWriteFailure(TooLarge(bytes > kMaxEventBytes ? bytes : -1, false));
      return File::eFailure;
   }

   if (fHelpers) {
      const Int_t bytes = pending.fKey->GetObjlen();
      HandOver(std::move(pending), bytes);
   } else {
      pending.fKey->Compress();
      AddCompressed(std::move(pending));
   }
   return WriteOutReady(MostPending());
}

int EventWriter::Write(std::unique_ptr<Event>& event, const std::string& name)
{
   // A file that keeps the object bits of ROOT 6.30 and before has them streamed with the file as
   // parent, on its own thread.
   if (!fHelpers || fFile.TestBit(TFile::k630forwardCompatibility)) {
      const int written = Write(*event, name);
      if (written == File::eOk)
         event.reset();
      return written;
   }
   // What failed before is told before the event is taken, which then stays the caller's; and there is
   // room for it.
   if (!Admits(*event, name) || WriteOutReady(MostPending() - 1) != File::eOk)
      return File::eFailure;
   Pending pending;
   pending.fSlot = TakeSlot();
   pending.fKey.reset(new StagedKey(name.c_str(), event->GetTitle(), event->ClassName(), fFile, *pending.fSlot));
   // Its size shows once it is serialised; what it takes at least tells a small one.
   const long long least = SerialisedAtLeast(*event);
   pending.fEvent = std::move(event);
   HandOver(std::move(pending), least);
   return File::eOk;
}

void EventWriter::AddCompressed(Pending pending)
{
   pending.fEndsTask = true;
   ++fTasks;
   fPending.push_back(std::move(pending));
}

// An event that is not small is a batch of its own: the small ones before it go first.
void EventWriter::HandOver(Pending pending, long long bytes)
{
   if (!TaskBatch::IsSmall(bytes))
      CloseBatch(true);
   pending.fInBatch = true;
   pending.fEndsTask = false;
   fPending.push_back(std::move(pending));
   if (fBatch.Add(bytes))
      CloseBatch(true);
}

// The batch is the last fBatch.Events() of fPending; it becomes one task, on a helper or here.
void EventWriter::CloseBatch(bool handOver)
{
   if (fBatch.Events() == 0)
      return;
   std::vector<std::pair<StagedKey*, const Event*>> batch;
   batch.reserve(fBatch.Events());
   for (auto pending = fPending.end() - static_cast<std::ptrdiff_t>(fBatch.Events()); pending != fPending.end();
        ++pending) {
      batch.emplace_back(pending->fKey.get(), pending->fEvent.get());
      pending->fInBatch = false;
   }
   fPending.back().fEndsTask = true;
   ++fTasks;
   fBatch.Clear();
   const auto prepare = [batch] {
      for (const auto& event : batch)
         event.first->PrepareOnHelper(event.second);
   };
   if (!handOver) {
      prepare();
      return;
   }
   const std::shared_future<void> done = fHelpers->Run(prepare).share();
   for (auto pending = fPending.end() - static_cast<std::ptrdiff_t>(batch.size()); pending != fPending.end(); ++pending)
      pending->fCompressed = done;
}

// The events whose compression is done go to the file, oldest first; while more than `most` wait, the
// oldest is waited for. Without helpers that is the event just given, at once.
int EventWriter::WriteOutReady(std::size_t most)
{
   const auto ready = [](const Pending& p) {
      return !p.fInBatch &&
             (!p.fCompressed.valid() || p.fCompressed.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
   };
   while (!fPending.empty() && (fTasks + (fBatch.Events() ? 1 : 0) > most || ready(fPending.front())))
      if (!WriteOut(fPending.front())) {
         Discard();
         return File::eFailure;
      } else {
         Written();
      }
   return File::eOk;
}

void EventWriter::Written()
{
   if (fPending.front().fEndsTask)
      --fTasks;
   GiveBack(std::move(fPending.front().fSlot));
   fPending.pop_front();
}

bool EventWriter::WriteOut(Pending& pending)
{
   if (!fFile.IsOpen() || !fFile.IsWritable())
      return false; // closed meanwhile, through a copy of the md::File
   if (pending.fInBatch)
      CloseBatch(false); // what waits for it is the batch itself
   try {
      if (pending.fCompressed.valid())
         pending.fCompressed.get();
      pending.fKey->RethrowFailure();
      // An event of the writer's own was serialised on a helper, with the header's form of when it was
      // handed over and without the file: made again here when that is not what the file takes.
      if (pending.fEvent && !pending.fKey->IsAsTheFileWouldHaveIt()) {
         pending.fKey->BuildAgain();
         pending.fKey->Serialise(*pending.fEvent, false);
         pending.fKey->Compress();
      }
   } catch (const EventTooLarge&) {
      ReportWriteFailure(TooLarge(-1, false));
      return false;
   } catch (const std::exception&) {
      return false;
   }
   if (pending.fEvent)
      LetGo(std::move(pending.fEvent), TaskBatch::IsSmall(pending.fKey->GetObjlen()));
   if (!pending.fKey->WriteOut())
      return false; // Discard removes it from the list again
   // Written or not, the key is now the file's, as TDirectoryFile::WriteTObject leaves it.
   StagedKey* const owned = pending.fKey.release();
   static_cast<void>(owned); // in the file's list of keys
   if (fFile.TestBit(TFile::kWriteError)) {
      pending.fKey = nullptr;
      return false;
   }
   return true;
}

// Serialised, the events the writer took go, freed by a helper, as a helper read them when they came
// from a file; the small ones a few at a time, since each task costs its hand-over.
void EventWriter::LetGo(std::unique_ptr<Event> event, bool small)
{
   if (event)
      fSerialised.push_back(std::move(event));
   if (fSerialised.empty() || (small && fSerialised.size() < File::kSmallEventsPerTask))
      return;
   std::shared_ptr<std::vector<std::unique_ptr<Event>>> done(new std::vector<std::unique_ptr<Event>>);
   done->swap(fSerialised);
   static_cast<void>(fHelpers->Run([done] { done->clear(); }));
}

void EventWriter::Discard()
{
   fFailed = true;
   ReportWriteFailure();
   while (!fPending.empty()) {
      Pending& pending = fPending.back();
      if (pending.fCompressed.valid())
         pending.fCompressed.wait(); // the helper still uses the key
      pending.fKey.reset();
      fPending.pop_back();
   }
   fTasks = 0;
   fBatch.Clear();
}

bool EventWriter::Flush()
{
   while (!fPending.empty()) {
      if (!WriteOut(fPending.front())) {
         Discard();
         return false;
      }
      Written();
   }
   if (fHelpers)
      LetGo(nullptr, false);
   return !fFailed;
}

} // namespace detail
} // namespace md
