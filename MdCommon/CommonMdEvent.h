#ifndef MD_COMMON_MD_EVENT_H
#define MD_COMMON_MD_EVENT_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

// Sibling headers are included behind their own guards: the dictionary carries the text of every model
// header, in this order, and ROOT's interpreter must not look for the files when they are not installed.
#ifndef MD_COMMON_MD_COUNTER_H
#include "CommonMdCounter.h"
#endif

#include <cstddef>
#include <string>
#include <vector>

namespace md {

/// How one event was triggered: the kind, the occupancy level, the T3 time, the T3 algorithm text and
/// the identifier parsed out of that text.
class Trigger : public TObject {
public:
   // Both are stored as 32-bit integers, and a file may hold any value there. With int as their fixed
   // type every such value is one of theirs, to copy, compare or switch on; the stored form is the same.
   enum TriggerType : int { eOccupancy = 0, eT3 = 1, eNone = 2 };
   enum OccLevel : int {
      eVoid = 0,
      eOcc1 = 1,
      eOcc2 = 2,
      eOcc3 = 3,
      eOcc4 = 4,
      eOcc5 = 5,
      eOcc6 = 6,
      eOcc7 = 7,
      eOcc8 = 8,
      eOcc9 = 9,
      eOcc10 = 10,
      eOcc11 = 11,
      eOcc12 = 12,
      eOcc13 = 13,
      eOcc14 = 14,
      eOcc15 = 15,
      eOcc16 = 16,
      eOcc17 = 17,
      eOcc18 = 18,
      eOcc19 = 19,
      eOcc20 = 20,
      eOcc21 = 21,
      eOcc22 = 22,
      eOcc23 = 23,
      eOcc24 = 24,
      eOcc25 = 25,
      eOcc26 = 26,
      eOcc27 = 27,
      eOcc28 = 28,
      eOcc29 = 29,
      eOcc30 = 30,
      eOcc31 = 31,
      eOcc32 = 32,
      eOcc33 = 33,
      eOcc34 = 34,
      eOcc35 = 35,
      eOcc36 = 36,
      eOcc37 = 37,
      eOcc38 = 38,
      eOcc39 = 39,
      eOcc40 = 40,
      eOcc41 = 41,
      eOcc42 = 42,
      eOcc43 = 43,
      eOcc44 = 44,
      eOcc45 = 45,
      eOcc46 = 46,
      eOcc47 = 47,
      eOcc48 = 48,
      eOcc49 = 49,
      eOcc50 = 50,
      eOcc51 = 51,
      eOcc52 = 52,
      eOcc53 = 53,
      eOcc54 = 54,
      eOcc55 = 55,
      eOcc56 = 56,
      eOcc57 = 57,
      eOcc58 = 58,
      eOcc59 = 59,
      eOcc60 = 60,
      eOcc61 = 61,
      eOcc62 = 62,
      eOcc63 = 63,
      eOcc64 = 64
   };

   Trigger();
   Trigger(const Trigger& trigger);
   /// Takes the six members, the algorithm text without a copy; the new trigger has a TObject state of its
   /// own, as a copy has.
   Trigger(Trigger&& trigger) noexcept;
   /// Copies the six members; the target keeps its own TObject state.
   Trigger& operator=(const Trigger& trigger);
   /// Takes the six members, the algorithm text without a copy; the target keeps its own TObject state.
   Trigger& operator=(Trigger&& trigger) noexcept;
   virtual ~Trigger();

   TriggerType Type() const { return fType; }
   void SetType(TriggerType type) { fType = type; }
   OccLevel OccupancyLevel() const { return fFoldLevel; }
   /// Choosing a level always makes the trigger an occupancy trigger.
   void SetOccupancyLevel(OccLevel occ)
   {
      fFoldLevel = occ;
      fType = eOccupancy;
   }
   unsigned int GetT3Sec() const { return fT3Sec; }
   void SetT3Sec(int t3) { fT3Sec = static_cast<unsigned int>(t3); }
   unsigned int GetT3Mic() const { return fT3Mic; }
   void SetT3Mic(int t3) { fT3Mic = static_cast<unsigned int>(t3); }
   /// Keeps the text and sets the identifier to the number parsed out of it. For a key name such as
   /// "#T3#Id:42#Counters:12#" that is the event identifier the writer put into it, 42.
   void SetT3Algorithm(std::string t3);
   std::string GetT3Algorithm() const { return fT3Alg; }
   void SetId(unsigned int id) { fId = id; }
   /// Raw identifier taken from the trigger algorithm text, as the central data acquisition gives it at
   /// request level.
   int GetId() const { return static_cast<int>(fId); }

private:
   int _getId();

   TriggerType fType; // /< Trigger type
   OccLevel fFoldLevel;
   unsigned int fT3Sec; // /< T3Second
   unsigned int fT3Mic; // /< T3McroSecond
   std::string fT3Alg;  // /< T3 Algorithm
   unsigned int fId;

   ClassDef(Trigger, 4) // Trigger structure
};

/// One event: the counters that took part, the identifier, the time stamp and the trigger.
///
/// The event owns its counters: every element of the counter list is a heap object that the event
/// alone deletes (on erase, clear, assignment and destruction), including counters adopted through
/// AddCounter.
class Event : public TObject {
public:
   typedef std::vector<Counter*> CtrList;
   typedef CtrList::iterator Iterator;
   typedef CtrList::const_iterator ConstIterator;
   typedef long UTCTime;

   /// Takes its time stamp from the machine clock.
   Event();
   explicit Event(ID id);
   /// Deep copy; the clock is not read, the copy carries the source's time stamp.
   Event(const Event& event);
   /// Takes the counters of `event` without copying them, and its identifier, time stamp and trigger;
   /// `event` is left without counters. The new event has a TObject state of its own, as a copy has.
   Event(Event&& event) noexcept;
   /// Deep copy of the counters, identifier, time stamp and trigger; the target keeps its own TObject
   /// state.
   Event& operator=(const Event& event);
   /// Destroys the target's counters and takes those of `event` without copying them, with its
   /// identifier, time stamp and trigger; `event` is left without counters. The target keeps its own
   /// TObject state, as in the copy. Pointers to the counters taken stay valid.
   Event& operator=(Event&& event) noexcept;
   virtual ~Event();

   ID GetId() const { return fId; }
   void SetId(ID id) { fId = id; }
   UTCTime GetUTCtime() const { return fUTCtime; }
   /// Sets the time stamp from `time` in seconds: the UTC fields of `time` are read back as local time
   /// (mktime), so the stored seconds equal `time` only where the local zone is UTC, and the date text
   /// (ctime, 25 characters with the newline) shows the UTC wall-clock time of `time`. When the C library
   /// cannot convert the value, the event keeps `time` and an empty date text.
   void SetUTCtime(UTCTime time);
   std::string GetUTCdate() const { return fUTCdate; }
   Trigger& GetTrigger() { return fTrigger; }
   const Trigger& GetTrigger() const { return fTrigger; }

   /// Appends a new counter and returns it. The pointer (and any pointer to a counter of this event,
   /// from GetCounter or the iterators) stays valid until the event erases or clears that counter, is
   /// assigned to, or is destroyed; adding counters keeps it valid but invalidates the iterators.
   Counter* MakeCounter(ID id);
   /// The first counter in list order with that identifier, or null.
   Counter* GetCounter(ID id);
   /// The same as GetCounter: a pointer, not a truth value.
   Counter* HasCounter(ID id) { return GetCounter(id); }
   /// Adopts `ctr`, which must come from new and have no other owner; a null pointer is ignored.
   void AddCounter(Counter* ctr);
   Iterator CountersBegin() { return fCtrList.begin(); }
   Iterator CountersEnd() { return fCtrList.end(); }
   ConstIterator CountersBegin() const { return fCtrList.begin(); }
   ConstIterator CountersEnd() const { return fCtrList.end(); }
   /// The counters again, for range-for: `for (md::Counter* counter : event)`.
   Iterator begin() { return fCtrList.begin(); }
   Iterator end() { return fCtrList.end(); }
   ConstIterator begin() const { return fCtrList.begin(); }
   ConstIterator end() const { return fCtrList.end(); }
   void ClearCounters();
   void EraseCounter(Iterator sPos);
   void EraseCounters(Iterator sStart, Iterator sEnd);
   size_t CountersSize() const { return fCtrList.size(); }
   /// The number of counters, not a bool.
   size_t HasCounters() const { return fCtrList.size(); }

private:
   void DeleteCounters();

   CtrList fCtrList; // /< Collection of counters (Counter objects)
   ID fId;           // /< Event Id this value is internally managed when writing (reading) from (to) file
   UTCTime fUTCtime; // /< UTC time: if not set by user, it is internally initialize by constructor using machine time
   std::string fUTCdate; // /< UTC date (uses fUTCtime)
   Trigger fTrigger;     // /< Moun detector trigger

   ClassDef(Event, 4) // Event structure
};

} // namespace md

#endif
