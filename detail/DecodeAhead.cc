#include "detail/DecodeAhead.h"

#include "MdFile.h"
#include "detail/EventBuffer.h"
#include "detail/Helpers.h"

#include <TCollection.h>

#include <utility>

namespace md {
namespace detail {

DecodeAhead::DecodeAhead(Helpers& helpers, unsigned int tasks)
   : fHelpers(helpers), fTasks(tasks ? tasks : 1), fTasksAhead(0), fBatch(), fRunning(false), fWalkEnded(false),
     fWalk(), fQueue(), fSpare()
{
}

DecodeAhead::~DecodeAhead()
{
   Forget();
}

void DecodeAhead::Forget()
{
   for (std::unique_ptr<Ahead>& ahead : fQueue)
      if (ahead->fDecoding.valid())
         ahead->fDecoding.wait();
   fQueue.clear();
   fTasksAhead = 0;
   fBatch.Clear();
}

void DecodeAhead::Restart(Walk walk)
{
   Forget();
   fWalk = std::move(walk);
   fWalkEnded = false;
   fRunning = true;
}

void DecodeAhead::Stop()
{
   Forget();
   fWalk = Walk();
   fRunning = false;
}

std::unique_ptr<DecodeAhead::Ahead> DecodeAhead::Take()
{
   if (fSpare.empty())
      return std::unique_ptr<Ahead>(new Ahead);
   std::unique_ptr<Ahead> ahead = std::move(fSpare.back());
   fSpare.pop_back();
   ahead->fDecoding = std::shared_future<void>();
   ahead->fFailure = nullptr;
   ahead->fInBatch = false;
   ahead->fEndsTask = true;
   return ahead;
}

// On a helper, through that helper's buffers. What one event of a task throws is kept for its own
// delivery; the others go on.
void DecodeAhead::DecodeOnHelper(Ahead& ahead) noexcept
{
   thread_local std::unique_ptr<EventBuffer> buffer;
   thread_local Scratch object;
   try {
      // The tree the caller's event held before is freed here, by the decoding.
      ahead.fDecoded = EventReader::Decode(ahead.fRecord, *ahead.fEvent, buffer, object);
   } catch (...) {
      ahead.fFailure = std::current_exception();
   }
}

// The batch is the last fBatch.Events() of fQueue.
void DecodeAhead::CloseBatch()
{
   if (fBatch.Events() == 0)
      return;
   std::vector<Ahead*> batch;
   batch.reserve(fBatch.Events());
   for (auto ahead = fQueue.end() - static_cast<std::ptrdiff_t>(fBatch.Events()); ahead != fQueue.end(); ++ahead) {
      batch.push_back(ahead->get());
      (*ahead)->fInBatch = false;
   }
   fQueue.back()->fEndsTask = true;
   ++fTasksAhead;
   fBatch.Clear();
   const std::shared_future<void> done = fHelpers
                                            .Run([batch] {
                                               for (Ahead* ahead : batch)
                                                  DecodeOnHelper(*ahead);
                                            })
                                            .share();
   for (Ahead* ahead : batch)
      ahead->fDecoding = done;
}

// The records are read here, on the caller's thread; each helper decodes through buffers of its own.
// The batch open at the end of the queue counts as a task: events join it until it is full. An event
// that is not small is a batch of its own, and one that the caller decodes is a task of none.
void DecodeAhead::TopUp(const Step& step)
{
   while (fTasksAhead + (fBatch.Events() ? 1 : 0) < fTasks && !fWalkEnded) {
      TKey* key = nullptr;
      if (!step(fWalk, key)) {
         fWalkEnded = true;
         break;
      }
      std::unique_ptr<Ahead> ahead = Take();
      ahead->fKey = key;
      ahead->fDecoded = false;
      ahead->fFetched = key && EventReader::Fetch(*key, ahead->fRecord);
      const Int_t bytes = ahead->fRecord.fObjlen;
      if (!ahead->fFetched || !ahead->fRecord.fInPlace) {
         CloseBatch(); // the batch is the end of the queue
         ++fTasksAhead;
         fQueue.push_back(std::move(ahead));
         continue;
      }
      if (!TaskBatch::IsSmall(bytes))
         CloseBatch();
      ahead->fInBatch = true;
      ahead->fEndsTask = false;
      fQueue.push_back(std::move(ahead));
      if (fBatch.Add(bytes))
         CloseBatch();
   }
   if (fWalkEnded)
      CloseBatch();
}

int DecodeAhead::Deliver(TKey* key, ID id, Event& event, const Step& step, EventReader& reader)
{
   if (fRunning)
      TopUp(step);
   if (!fRunning || fQueue.empty() || fQueue.front()->fKey != key) {
      Stop(); // the walks parted: this and the following reads are the caller's own until a Restart
      return key ? reader.Read(*key, id, event) : File::eFailure;
   }
   if (fQueue.front()->fInBatch)
      CloseBatch(); // nothing more joins it before its turn
   std::unique_ptr<Ahead> ahead = std::move(fQueue.front());
   fQueue.pop_front();
   if (ahead->fEndsTask)
      --fTasksAhead;
   int result = File::eFailure;
   if (ahead->fDecoding.valid()) {
      ahead->fDecoding.get();
      if (ahead->fFailure)
         std::rethrow_exception(ahead->fFailure);
      if (ahead->fDecoded) {
         // The caller's old tree goes into the spare, for a helper to free when it decodes into it.
         EventReader::Deliver(*ahead->fEvent, *key, id, event);
         result = File::eOk;
      }
   } else if (ahead->fFetched) {
      result = reader.ReadFetched(ahead->fRecord, id, event); // of a class derived from md::Event
   }
   ahead->fRecord.fBytes.Trim();
   fSpare.push_back(std::move(ahead));
   return result;
}

} // namespace detail
} // namespace md
