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

/// What the name of a stored event says about it, known without reading the event (ParseKeyName).
struct ParsedKeyName {
   /// True when the name has the layout Key writes; the fields below are then all known.
   bool fWellFormed = false;
   /// A Trigger::TriggerType value, or -1 when the trigger part is none that Key writes.
   int fTriggerType = -1;
   /// The occupancy level, for an occupancy trigger; 0 otherwise (the name carries no other level).
   int fLevel = 0;
   /// The identifier the writer gave the event, read by the trigger's own parser, as reading does.
   int fTriggerId = 0;
   /// The number of counters, 0 unless the name is well formed.
   unsigned int fCounters = 0;
};

/// Reads a key name the way Key writes it ("#OCC3#Id:17#Counters:5#"): the trigger part before "#Id:",
/// the identifier and the number of counters as whole decimal numbers, the final '#'. A name of another
/// shape gives what can be read of it, with fWellFormed false.
ParsedKeyName ParseKeyName(const std::string& name);

/// A choice of stored events by the trigger that their key names record (ParseTriggerChoice).
struct TriggerChoice {
   /// A Trigger::TriggerType value.
   int fType = Trigger::eNone;
   /// For an occupancy trigger, the lowest and the highest level taken.
   int fLowest = 0;
   int fHighest = 0;

   /// True when the key name records this trigger, and for an occupancy trigger a level in the range.
   bool Takes(const ParsedKeyName& key) const;
};

/// Reads a trigger in the words that the programs' --trigger and Python's Events.select take, case aside:
/// "T3", "NONE", "OCC" (any level), "OCC5" (level 5) or "OCC3:8" (levels 3 to 8; "OCC:8" and "OCC3:"
/// leave one end open). A level written out goes from 0 to 64. Returns "" and sets `choice`, or returns
/// why the text is none of these and leaves `choice` as it was.
std::string ParseTriggerChoice(const std::string& text, TriggerChoice& choice);

} // namespace md

#endif
