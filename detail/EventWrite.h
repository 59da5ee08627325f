#ifndef MD_DETAIL_EVENT_WRITE_H
#define MD_DETAIL_EVENT_WRITE_H

// The write of events into a file, key by key, in the steps of ROOT's own TKey and TObject::Write, cut
// apart so that the compression can run on a helper thread while the caller goes on. Internal to the
// library, not installed.
//
//   1. the size            an event that cannot take less than what ROOT can store is refused at once
//   2. the serialisation   on the caller's thread, which owns the event (or on a helper, for an event
//                          that the writer takes): ROOT streams the event into a buffer of its own
//                          (EventBuffer), behind the key header as TKey lays it out
//   3. the compression     R__zipMultipleAlgorithm with the file's setting, block by block, as TKey
//                          compresses (on a helper thread when the File has them, small events several
//                          to a task)
//   4. the writing         in call order, on the caller's thread: the key joins the file's list of keys
//                          (its cycle), ROOT finds it its place in the file (TKey::Create), the key header
//                          is written again with both, and the record goes to the file (TKey's own write)
//
// The bytes are those of TObject::Write: the same key header, the same streamed object, the same
// blocks, at the same place. A key's header differs only in its time, as any two writes do.

#include "MdCommon/CommonMdEvent.h"
#include "detail/Helpers.h"

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

class TFile;

namespace md {
namespace detail {

class StagedKey;
struct WriteSlot;

/// Writes the events of one md::File into its first file; used by one thread at a time.
class EventWriter {
public:
   explicit EventWriter(TFile& file);
   /// Writes out what is left, as Flush does.
   ~EventWriter();
   EventWriter(const EventWriter&) = delete;
   EventWriter& operator=(const EventWriter&) = delete;

   /// Helper threads for the compression, or none (null): then Write does every step before it returns.
   /// Writes out what is pending first.
   void SetHelpers(Helpers* helpers);

   /// Stores `event` under `name`. Without helpers: File::eOk once its bytes are the operating system's,
   /// or File::eFailure after a line on standard error, and nothing of it stored. With them: eOk once it
   /// is serialised and handed over; the writing of earlier events happens meanwhile, in order, and the
   /// first of them that fails is reported here (eFailure, after its line), the event given included in
   /// what is not stored. After a failure every further Write fails.
   int Write(const Event& event, const std::string& name);
   /// The same for an event that the writer takes, when it takes it (eOk, and `event` is then null):
   /// with helpers, they serialise it too, and it goes once written; the caller's thread only hands it
   /// over and writes the records out in order.
   int Write(std::unique_ptr<Event>& event, const std::string& name);
   /// Writes out every event handed over, in order: false, after a line, when one of them failed (those
   /// after it are not stored).
   bool Flush();
   /// Events handed over and not yet written out.
   std::size_t Waiting() const { return fPending.size(); }

private:
   struct Pending {
      std::unique_ptr<StagedKey> fKey;
      std::unique_ptr<WriteSlot> fSlot;
      /// Not valid when the compression ran on the caller's thread, or has not been handed over yet.
      /// The events of one task share it.
      std::shared_future<void> fCompressed;
      std::unique_ptr<Event> fEvent; ///< an event the writer took, until its key is written
      bool fInBatch = false;         ///< in the batch that waits to be handed over
      bool fEndsTask = true;         ///< the last event of its task: those the writer counts
   };

   /// Whether the file may take `event`: after a line on standard error when not.
   bool Admits(const Event& event, const std::string& name);
   /// Writes out the pending events whose compression is done, and waits for the oldest while more than
   /// `most` wait; File::eFailure after a failed write.
   int WriteOutReady(std::size_t most);
   /// Step 4 for the oldest pending event; false when ROOT could not store it.
   bool WriteOut(Pending& pending);
   /// After a failure: the keys not written go; the file's list never held them.
   void Discard();
   /// Adds an event compressed here, without helpers.
   void AddCompressed(Pending pending);
   /// Adds an event of `bytes` serialised (at least) for the helpers, in the tasks TaskBatch makes.
   void HandOver(Pending pending, long long bytes);
   /// Makes the events that wait in the batch one task: on a helper (`handOver`), or here, now.
   void CloseBatch(bool handOver);
   /// Lets go of the oldest pending event, once written.
   void Written();
   /// Lets go of an event the writer took, once serialised (a `small` one may wait for a few more);
   /// null and not small: of every one it still holds.
   void LetGo(std::unique_ptr<Event> event, bool small);
   /// The tasks whose events may wait for their writing: enough to keep every helper busy.
   std::size_t MostPending() const;
   std::unique_ptr<WriteSlot> TakeSlot();
   void GiveBack(std::unique_ptr<WriteSlot> slot);

   TFile& fFile;
   Helpers* fHelpers;
   std::deque<Pending> fPending;
   std::size_t fTasks; ///< the tasks of fPending handed over (or done here): the events that end one
   TaskBatch fBatch;   ///< the events at the end of fPending not handed over yet
   std::vector<std::unique_ptr<Event>> fSerialised; ///< events taken and written, to be freed
   std::vector<std::unique_ptr<WriteSlot>> fFreeSlots;
   bool fFailed;
};

/// The least number of bytes that `event` takes serialised: every raw sample (the module's and the
/// channels') takes 36, every trace value one. Above kMaxEventBytes the event cannot be stored.
long long SerialisedAtLeast(const Event& event);

} // namespace detail
} // namespace md

#endif
