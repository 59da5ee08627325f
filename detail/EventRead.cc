#include "detail/EventRead.h"

#include "MdFile.h"
#include "detail/FormatCheck.h"
#include "detail/StructureCheck.h"
#include "detail/TreeCheck.h"

#include <TClass.h>
#include <TFile.h>
#include <TKey.h>

#include <cstring>
#include <memory>
#include <utility>

namespace md {
namespace detail {

// 1. For a class that does not derive from TObject, ReadObj hands back the object's address as a
// TObject*; a run-time type test on it would crash. The key names its class, so such keys are not read
// at all. An md::Event itself, what nearly every key holds, needs no look-up of its class by name.
bool NamesAnEvent(const TKey& key)
{
   if (std::strcmp(key.GetClassName(), Event::Class_Name()) == 0)
      return true;
   const TClass* stored = TClass::GetClass(key.GetClassName());
   return stored && stored->InheritsFrom(Event::Class());
}

namespace {

// 2. ROOT trusts the lengths and positions of the record: they are checked against the file first.
bool CheckRecord(TKey& key)
{
   TFile* file = key.GetFile();
   return file && IsRecordReadable(*file, key);
}

// 3. ROOT's streaming trusts the byte counts, versions and counts of an object's data: where no checksum
// guards them (a record stored uncompressed), their structure is checked first.
bool CheckStructure(TKey& key)
{
   TFile* file = key.GetFile();
   return file && IsStructureSound(*file, key);
}

// 4. ROOT decodes the record and builds the tree; null when it yields no md::Event.
std::unique_ptr<Event> Decode(TKey& key)
{
   std::unique_ptr<TObject> object(key.ReadObj());
   if (!dynamic_cast<Event*>(object.get()))
      return nullptr;
   return std::unique_ptr<Event>(static_cast<Event*>(object.release()));
}

// 5. A tree that is not sound is taken apart: destroying it as it stands would free what it does not own.
bool KeepIfSound(Event& event)
{
   if (IsSoundTree(event))
      return true;
   Dismantle(event);
   return false;
}

/// Links 1 to 5: the tree stored under `key`, or null. No exception from ROOT leaves them.
std::unique_ptr<Event> ReadStored(TKey& key)
{
   try {
      if (!NamesAnEvent(key) || !CheckRecord(key) || !CheckStructure(key))
         return nullptr;
      std::unique_ptr<Event> event = Decode(key);
      if (!event || !KeepIfSound(*event))
         return nullptr;
      return event;
   } catch (...) {
      return nullptr;
   }
}

// 6. The tree ROOT built moves into the caller's event, which lets go of its old counters: no second
// copy of the tree is made.
void Deliver(Event& stored, const TKey& key, ID id, Event& event)
{
   event = std::move(stored);
   event.SetId(id);
   event.GetTrigger().SetT3Algorithm(key.GetName());
}

} // namespace

int ReadKey(TKey& key, ID id, Event& event)
{
   const std::unique_ptr<Event> stored = ReadStored(key);
   if (!stored)
      return File::eFailure;
   Deliver(*stored, key, id, event);
   return File::eOk;
}

} // namespace detail
} // namespace md
