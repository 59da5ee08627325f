#ifndef MD_KEY_H
#define MD_KEY_H

#include "MdCommon/CommonMdEvent.h"

#include <string>

namespace md {

/// The name under which an event is stored: the trigger part ("#OCC<level>", "#T3" or "#"), then
/// "#Id:<identifier>#Counters:<number of counters>#", e.g. "#OCC3#Id:17#Counters:5#".
///
/// Readers recover the identifier from it (Trigger::SetT3Algorithm): the name always ends with '#',
/// the trigger part holds no ':', and the identifier sits between the last ':' and the next-to-last
/// '#'. Stored files depend on this format.
class Key {
public:
   Key();
   /// Only reads the event; it takes the identifier the event holds now.
   Key(Event& event);
   virtual ~Key();

   const std::string& GetKeyName() const { return fKeyName; }

   /// Display names of the trigger types, indexed by Trigger::TriggerType.
   static const std::string fStringTypes[3];

   ID fEventId;
   unsigned int fNCounters;
   std::string fKeyName;
   Trigger::TriggerType fTriggerType;
};

} // namespace md

#endif
