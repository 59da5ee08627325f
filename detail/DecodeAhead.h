#ifndef MD_DETAIL_DECODE_AHEAD_H
#define MD_DETAIL_DECODE_AHEAD_H

// The events after the one ReadNext delivers, decoded on a File's helper threads while its caller works
// on that one (File::SetThreads). A walk of the read-ahead's own runs ahead of the File's by at most a
// fixed number of positions: the records of its keys are read on the caller's thread (the file's reads,
// links 1 to 4 of EventRead.h), decoded on the helpers (links 5 and 6), and handed over in order by
// ReadNext (link 7), which checks that each is the one its own walk has come to. Internal to the
// library, not installed.

#include "MdCommon/CommonMdEvent.h"
#include "detail/EventRead.h"
#include "detail/Helpers.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class TIter;
class TKey;

namespace md {
namespace detail {

class DecodeAhead {
public:
   /// The read-ahead's own walk: the index of the file it is in and its position in that file's keys,
   /// as md::File keeps its walk.
   struct Walk {
      std::size_t fFile = 0;
      std::unique_ptr<TIter> fKeys;
   };
   /// Steps a walk one position on: false past the end, else the key there (null where there is none).
   using Step = std::function<bool(Walk& walk, TKey*& key)>;

   /// At most `tasks` tasks ahead, decoded by `helpers` in the tasks that TaskBatch makes; an event that
   /// the caller decodes counts as a task too.
   DecodeAhead(Helpers& helpers, unsigned int tasks);
   /// Waits for the decoding in hand: it reads the records' files.
   ~DecodeAhead();
   DecodeAhead(const DecodeAhead&) = delete;
   DecodeAhead& operator=(const DecodeAhead&) = delete;

   /// Forgets every event ahead, after their decoding, and starts again from `walk` (a copy of the
   /// File's, standing where its next ReadNext starts): for when the File's walk moved or its files changed.
   void Restart(Walk walk);
   /// Forgets every event ahead and runs no walk until the next Restart.
   void Stop();
   bool Running() const { return fRunning; }

   /// ReadNext's delivery of the position whose key the File's walk came to (`key`, null for a position
   /// without one) into `event`, numbered `id`: File::eOk or File::eFailure, as EventReader::Read. Tops
   /// the events ahead up first through `step`. An event that the helpers cannot decode (a class derived
   /// from md::Event) is decoded here through `reader`, and so is every event when the walk ahead does
   /// not agree with the File's.
   int Deliver(TKey* key, ID id, Event& event, const Step& step, EventReader& reader);

private:
   struct Ahead {
      TKey* fKey = nullptr;
      bool fFetched = false;
      Record fRecord;
      std::unique_ptr<Event> fEvent{new Event};
      std::shared_future<void> fDecoding; ///< valid once the helpers have it (with the events of its task)
      bool fDecoded = false;              ///< set by the helper, read once fDecoding is done
      std::exception_ptr fFailure;        ///< what its decoding threw, read once fDecoding is done
      bool fInBatch = false;              ///< in the batch that waits to go to the helpers
      bool fEndsTask = true;              ///< the last event of its task: those that count as ahead
   };

   void TopUp(const Step& step);
   /// Hands the events that wait in the batch to the helpers, as one task.
   void CloseBatch();
   static void DecodeOnHelper(Ahead& ahead) noexcept;
   void Forget();
   std::unique_ptr<Ahead> Take();

   Helpers& fHelpers;
   std::size_t fTasks;      ///< at most this many tasks ahead
   std::size_t fTasksAhead; ///< the tasks of fQueue: the events that end one
   TaskBatch fBatch;        ///< the events at the end of fQueue not handed over yet
   bool fRunning;
   bool fWalkEnded;
   Walk fWalk;
   std::deque<std::unique_ptr<Ahead>> fQueue;
   std::vector<std::unique_ptr<Ahead>> fSpare; ///< taken back after delivery, with their memory
};

} // namespace detail
} // namespace md

#endif
