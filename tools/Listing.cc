/*
 * Builds listing rows and formats them as text or JSON. A row comes either from a walk's place,
 * using the parsed key name, or from an event alone; both fill the same struct, so one formatter
 * serves both.
 */
#include "Listing.h"

#include "EventText.h"
#include "EventWalk.h"
#include "MdCommon/CommonMdEvent.h"

#include <TBufferJSON.h>

#include <iomanip>
#include <sstream>

namespace md {
namespace tools {

ListingRow MakeRow(const Place& place, const Event* event)
{
   ListingRow row;
   row.fPosition = place.fPosition;
   row.fFile = *place.fFile;
   row.fKeyName = place.fKeyName;
   row.fId = place.fPosition; // what reading gives the event
   row.fTriggerId = place.fKey.fTriggerId;
   row.fTriggerType = TriggerTypeName(place.fKey.fTriggerType);
   row.fLevel = place.fKey.fLevel;
   row.fCounters = place.fKey.fCounters;
   if (event)
      row.fDate = DateText(*event);
   return row;
}

// Leaves fFile and fDate empty. The level is forced to 0 for other triggers, to agree with rows
// made from key names, which carry a level only for occupancy.
ListingRow EventRow(const Event& event)
{
   const Trigger& trigger = event.GetTrigger();
   ListingRow row;
   row.fPosition = event.GetId();
   row.fKeyName = trigger.GetT3Algorithm();
   row.fId = event.GetId();
   row.fTriggerId = trigger.GetId();
   row.fTriggerType = TriggerTypeName(trigger.Type());
   row.fLevel = trigger.Type() == Trigger::eOccupancy ? static_cast<int>(trigger.OccupancyLevel()) : 0;
   row.fCounters = static_cast<UInt_t>(event.CountersSize());
   return row;
}

std::string FormatRow(const ListingRow& row, bool withDate, std::size_t fileWidth)
{
   std::ostringstream line;
   if (fileWidth > 0)
      line << std::left << std::setw(static_cast<int>(fileWidth)) << row.fFile << std::right << "  ";
   // std::setw holds for one value but std::left stays set, hence the switches back to std::right.
   // Widths are minimums: a longer key name shifts the columns after it and is not cut.
   line << std::setw(6) << row.fPosition << "  " << std::left << std::setw(28) << row.fKeyName << " id " << std::setw(6)
        << row.fId << " " << std::setw(9) << row.fTriggerType << " level " << std::setw(2) << row.fLevel
        << "  counters " << std::setw(3) << row.fCounters << std::right;
   if (withDate)
      line << " " << row.fDate;
   std::string text = line.str();
   // Removes the padding left by a short last column or an empty date. For a text of blanks only,
   // npos + 1 is 0 and everything is erased.
   text.erase(text.find_last_not_of(' ') + 1);
   return text;
}

std::string FormatTotal(const ListingTable& table)
{
   return "total: " + std::to_string(table.fTotal) + (table.fTotal == 1 ? " event" : " events") + " in " +
          std::to_string(table.fFiles.size()) + (table.fFiles.size() == 1 ? " file" : " files");
}

std::string FormatJson(const ListingTable& table)
{
   return TBufferJSON::ToJSON(&table).Data();
}

} // namespace tools
} // namespace md
