#include "MdKey.h"

#include <locale>
#include <sstream>

namespace md {

const std::string Key::fStringTypes[3] = {"Occupancy", "T3", "None"};

Key::Key() : fEventId(0), fNCounters(0), fKeyName(), fTriggerType(Trigger::eNone) {}

Key::Key(Event& event)
   : fEventId(event.GetId()), fNCounters(static_cast<unsigned int>(event.CountersSize())), fKeyName(),
     fTriggerType(event.GetTrigger().Type())
{
   std::ostringstream name;
   name.imbue(std::locale::classic()); // no thousands separators, whatever the global locale
   switch (static_cast<int>(fTriggerType)) {
   case Trigger::eOccupancy: name << "#OCC" << static_cast<int>(event.GetTrigger().OccupancyLevel()); break;
   case Trigger::eT3: name << "#T3"; break;
   default: name << "#"; break;
   }
   name << "#Id:" << fEventId << "#Counters:" << fNCounters << "#";
   fKeyName = name.str();
}

Key::~Key() {}

} // namespace md
