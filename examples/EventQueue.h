#ifndef MD_EXAMPLES_EVENT_QUEUE_H
#define MD_EXAMPLES_EVENT_QUEUE_H

#include "MdCommon/CommonMdEvent.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

/// Events handed over from the thread that builds them to the thread that writes them, with at most
/// `capacity` of them waiting. The queue owns the events between Push and Pop.
class EventQueue {
public:
   explicit EventQueue(std::size_t capacity);
   EventQueue(const EventQueue&) = delete;
   EventQueue& operator=(const EventQueue&) = delete;

   /// Waits while the queue is full. Once the queue is closed it takes nothing more: false, and the
   /// event is destroyed.
   bool Push(std::unique_ptr<md::Event> event);
   /// Waits while the queue is empty and open; null once it is closed and empty.
   std::unique_ptr<md::Event> Pop();
   /// The next event if one waits, at once; null otherwise.
   std::unique_ptr<md::Event> TryPop();
   /// No event comes any more: Pop hands out what waits and then null, Push refuses. Either side may
   /// close it, the builder when it is done, the writer when it stops early.
   void Close();

private:
   std::mutex fMutex;
   std::condition_variable fChanged;
   std::deque<std::unique_ptr<md::Event>> fEvents;
   std::size_t fCapacity;
   bool fClosed;
};

#endif
