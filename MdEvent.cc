#include "MdCommon/CommonMdEvent.h"

#include "detail/OwnedList.h"
#include "detail/StoredClasses.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

namespace md {

// ---- Trigger ----

Trigger::Trigger() : TObject(), fType(eNone), fFoldLevel(eVoid), fT3Sec(0), fT3Mic(0), fT3Alg(), fId(0) {}

Trigger::Trigger(const Trigger& trigger) : Trigger()
{
   *this = trigger;
}

Trigger::Trigger(Trigger&& trigger) noexcept : Trigger()
{
   *this = std::move(trigger);
}

Trigger& Trigger::operator=(const Trigger& trigger)
{
   fType = trigger.fType;
   fFoldLevel = trigger.fFoldLevel;
   fT3Sec = trigger.fT3Sec;
   fT3Mic = trigger.fT3Mic;
   fT3Alg = trigger.fT3Alg;
   fId = trigger.fId;
   return *this;
}

Trigger& Trigger::operator=(Trigger&& trigger) noexcept
{
   fType = trigger.fType;
   fFoldLevel = trigger.fFoldLevel;
   fT3Sec = trigger.fT3Sec;
   fT3Mic = trigger.fT3Mic;
   fT3Alg.swap(trigger.fT3Alg);
   fId = trigger.fId;
   return *this;
}

Trigger::~Trigger() {}

void Trigger::SetT3Algorithm(std::string t3)
{
   fT3Alg = std::move(t3);
   fId = static_cast<unsigned int>(_getId());
}

// The identifier is the text between the last ':' and the next-to-last '#'. Stored key names depend on
// these exact steps, including their unsigned wrap-around on texts of other shapes: a position that is
// not found (npos) or 0, less one, makes the next backward search cover the whole text.
int Trigger::_getId()
{
   const std::string& text = fT3Alg;
   const std::string::size_type last = text.rfind('#');
   const std::string::size_type next = text.rfind('#', last - 1);
   const std::string::size_type colon = text.rfind(':', next - 1);
   const std::string digits = text.substr(colon + 1, next - 1 - colon);
   const long value = std::strtol(digits.c_str(), nullptr, 10);
   return static_cast<int>(static_cast<unsigned int>(value));
}

// ---- Event ----

namespace {

/// The time-stamp steps: the UTC fields of `t`, read back as local time, and their ctime text. Returns
/// false when the C library cannot convert the value.
bool StampFromSeconds(Event::UTCTime t, Event::UTCTime& seconds, std::string& text)
{
   const time_t given = static_cast<time_t>(t);
   struct tm fields;
   if (!gmtime_r(&given, &fields))
      return false;
   fields.tm_isdst = 0;
   errno = 0;
   const time_t local = mktime(&fields);
   if (local == static_cast<time_t>(-1) && errno != 0)
      return false;
   char buffer[64];
   if (!ctime_r(&local, buffer))
      return false;
   seconds = static_cast<Event::UTCTime>(local);
   text = buffer;
   return true;
}

} // namespace

Event::Event() : TObject(), fCtrList(), fId(0xFFFFFFFF), fUTCtime(0), fUTCdate(), fTrigger()
{
   detail::MakeTitlesExact();
   SetUTCtime(static_cast<UTCTime>(time(nullptr)));
}

Event::Event(ID id) : Event()
{
   fId = id;
}

Event::Event(const Event& event) : TObject(), fCtrList(), fId(0xFFFFFFFF), fUTCtime(0), fUTCdate(), fTrigger()
{
   *this = event;
}

Event& Event::operator=(const Event& event)
{
   if (this == &event)
      return *this;
   fId = event.fId;
   fUTCtime = event.fUTCtime;
   fUTCdate = event.fUTCdate;
   fTrigger = event.fTrigger;
   owned::CopyInto(fCtrList, event.fCtrList);
   return *this;
}

Event::Event(Event&& event) noexcept : TObject(), fCtrList(), fId(0xFFFFFFFF), fUTCtime(0), fUTCdate(), fTrigger()
{
   *this = std::move(event);
}

// Nothing here allocates, so nothing can fail half-way: the old counters are gone only once the new
// ones are in place.
Event& Event::operator=(Event&& event) noexcept
{
   if (this == &event)
      return *this;
   fCtrList.swap(event.fCtrList);
   event.ClearCounters();
   fId = event.fId;
   fUTCtime = event.fUTCtime;
   fUTCdate.swap(event.fUTCdate);
   fTrigger = std::move(event.fTrigger);
   return *this;
}

Event::~Event()
{
   ClearCounters();
}

void Event::SetUTCtime(UTCTime time)
{
   if (!StampFromSeconds(time, fUTCtime, fUTCdate)) {
      fUTCtime = time;
      fUTCdate.clear();
   }
}

Counter* Event::MakeCounter(ID id)
{
   return owned::Append(fCtrList, id);
}

Counter* Event::GetCounter(ID id)
{
   return owned::Find(fCtrList, id);
}

void Event::AddCounter(Counter* ctr)
{
   // A null slot would break every look-up, so it never enters the list.
   if (!ctr)
      return;
   // Adopted from here on: should the list fail to grow, the counter goes with the exception, not astray.
   std::unique_ptr<Counter> adopted(ctr);
   fCtrList.push_back(nullptr);
   fCtrList.back() = adopted.release(); // the slot exists: nothing can throw between release and store
}

void Event::ClearCounters()
{
   DeleteCounters();
   fCtrList.clear();
}

void Event::EraseCounter(Iterator sPos)
{
   owned::Erase(fCtrList, sPos);
}

void Event::EraseCounters(Iterator sStart, Iterator sEnd)
{
   owned::Erase(fCtrList, sStart, sEnd);
}

void Event::DeleteCounters()
{
   owned::DeleteAll(fCtrList);
}

} // namespace md
