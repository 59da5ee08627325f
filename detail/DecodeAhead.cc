#include "detail/DecodeAhead.h"

#include "MdFile.h"
#include "detail/EventBuffer.h"
#include "detail/Helpers.h"

#include <TCollection.h>

#include <utility>

namespace md {
namespace detail {

DecodeAhead::DecodeAhead(Helpers& helpers, unsigned int events)
   : fHelpers(helpers), fEvents(events ? events : 1), fRunning(false), fWalkEnded(false), fWalk(), fQueue(), fSpare()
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
   return ahead;
}

// The records are read here, on the caller's thread; each helper decodes through a buffer of its own.
void DecodeAhead::TopUp(const Step& step)
{
   while (fQueue.size() < fEvents && !fWalkEnded) {
      TKey* key = nullptr;
      if (!step(fWalk, key)) {
         fWalkEnded = true;
         return;
      }
      std::unique_ptr<Ahead> ahead = Take();
      ahead->fKey = key;
      ahead->fDecoded = false;
      ahead->fFetched = key && EventReader::Fetch(*key, ahead->fRecord);
      if (ahead->fFetched && ahead->fRecord.fInPlace && ahead->fRecord.fObjlen >= kHelperBytes) {
         Ahead* pending = ahead.get();
         ahead->fDecoding = fHelpers.Run([pending] {
            thread_local std::unique_ptr<EventBuffer> buffer;
            thread_local Scratch object;
            pending->fEvent->ClearCounters(); // the tree the caller's event held before, freed here
            pending->fDecoded = EventReader::Decode(pending->fRecord, *pending->fEvent, buffer, object);
         });
      }
      fQueue.push_back(std::move(ahead));
   }
}

int DecodeAhead::Deliver(TKey* key, ID id, Event& event, const Step& step, EventReader& reader)
{
   if (fRunning)
      TopUp(step);
   if (!fRunning || fQueue.empty() || fQueue.front()->fKey != key) {
      Stop(); // the walks parted: this and the following reads are the caller's own until a Restart
      return key ? reader.Read(*key, id, event) : File::eFailure;
   }
   std::unique_ptr<Ahead> ahead = std::move(fQueue.front());
   fQueue.pop_front();
   int result = File::eFailure;
   if (ahead->fDecoding.valid()) {
      ahead->fDecoding.get();
      if (ahead->fDecoded) {
         // The caller's old tree goes into the spare, for a helper to free before it decodes into it.
         Event old(std::move(event));
         EventReader::Deliver(*ahead->fEvent, *key, id, event);
         *ahead->fEvent = std::move(old);
         result = File::eOk;
      }
   } else if (ahead->fFetched) {
      result = reader.ReadFetched(ahead->fRecord, id, event); // small, or of a class derived from md::Event
   }
   ahead->fRecord.fBytes.Trim();
   fSpare.push_back(std::move(ahead));
   return result;
}

} // namespace detail
} // namespace md
