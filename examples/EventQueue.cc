/*
 * Hands events from thread to thread in first-in, first-out order, with one mutex and one
 * condition variable shared by waiting pushers and poppers.
 */
#include "EventQueue.h"

#include <utility>

EventQueue::EventQueue(std::size_t capacity) : fCapacity(capacity), fClosed(false) {}

bool EventQueue::Push(std::unique_ptr<md::Event> event)
{
   std::unique_lock<std::mutex> lock(fMutex);
   fChanged.wait(lock, [this] { return fClosed || fEvents.size() < fCapacity; });
   // Closing wins over free room: the refused event is destroyed with the parameter.
   if (fClosed)
      return false;
   fEvents.push_back(std::move(event));
   fChanged.notify_all();
   return true;
}

std::unique_ptr<md::Event> EventQueue::Pop()
{
   std::unique_lock<std::mutex> lock(fMutex);
   fChanged.wait(lock, [this] { return fClosed || !fEvents.empty(); });
   // Empty after the wait means closed, so events queued before Close still come out first.
   if (fEvents.empty())
      return nullptr;
   std::unique_ptr<md::Event> event = std::move(fEvents.front());
   fEvents.pop_front();
   fChanged.notify_all();
   return event;
}

std::unique_ptr<md::Event> EventQueue::TryPop()
{
   const std::lock_guard<std::mutex> lock(fMutex);
   // Null here means empty just now, closed or not.
   if (fEvents.empty())
      return nullptr;
   std::unique_ptr<md::Event> event = std::move(fEvents.front());
   fEvents.pop_front();
   fChanged.notify_all();
   return event;
}

void EventQueue::Close()
{
   const std::lock_guard<std::mutex> lock(fMutex);
   fClosed = true;
   // Wakes every waiter to see the flag.
   fChanged.notify_all();
}
