#ifndef MD_TOOLS_KEY_NAME_H
#define MD_TOOLS_KEY_NAME_H

#include <string>

namespace md {
namespace tools {

/// What the name of a stored event says about it (md::Key builds it: "#OCC3#Id:17#Counters:5#"),
/// known without reading the event.
struct KeyFields {
   /// True when the name has the layout md::Key writes; the fields below are then all known.
   bool fWellFormed = false;
   /// A Trigger::TriggerType value, or -1 when the trigger part is none that md::Key writes.
   int fTriggerType = -1;
   /// The occupancy level, for an occupancy trigger; 0 otherwise (the name carries no other level).
   int fLevel = 0;
   /// The identifier the writer gave the event, read by the trigger's own parser, as reading does.
   int fTriggerId = 0;
   unsigned int fCounters = 0;
};

KeyFields ParseKeyName(const std::string& name);

} // namespace tools
} // namespace md

#endif
