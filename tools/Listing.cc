#include "Listing.h"

#include "MdFile.h"
#include "MdKey.h"

#include <TBufferJSON.h>

#include <iomanip>
#include <ostream>

namespace md {
namespace tools {

namespace {

std::string DateWithoutLineEnd(const Event& event)
{
   std::string date = event.GetUTCdate();
   if (!date.empty() && date.back() == '\n')
      date.pop_back();
   return date;
}

std::string TriggerTypeName(Trigger::TriggerType type)
{
   return type >= Trigger::eOccupancy && type <= Trigger::eNone ? Key::fStringTypes[type] : "Unknown";
}

ListingRow MakeRow(unsigned int position, const char* file, const Event& event)
{
   const Trigger& trigger = event.GetTrigger();
   ListingRow row;
   row.fPosition = position;
   row.fFile = file;
   row.fKeyName = trigger.GetT3Algorithm();
   row.fId = event.GetId();
   row.fTriggerId = trigger.GetId();
   row.fTriggerType = TriggerTypeName(trigger.Type());
   row.fLevel = trigger.OccupancyLevel();
   row.fCounters = static_cast<UInt_t>(event.CountersSize());
   row.fDate = DateWithoutLineEnd(event);
   return row;
}

} // namespace

int ReadListing(const std::vector<std::string>& files, ListingTable& table, std::ostream& errors)
{
   File input(files);
   table.fFiles = files;
   int status = 0;
   Event event;
   for (unsigned int position = 1;; ++position) {
      const int result = input.ReadNext(event);
      if (result == File::eEnd)
         break;
      if (result != File::eOk) {
         errors << "mdevent: " << input.GetFileName() << ": position " << position << " holds no event" << std::endl;
         status = 1;
         continue;
      }
      table.fEvents.push_back(MakeRow(position, input.GetFileName(), event));
   }
   table.fTotal = static_cast<UInt_t>(table.fEvents.size());
   return status;
}

void PrintListing(const ListingTable& table, std::ostream& out)
{
   for (const ListingRow& row : table.fEvents)
      out << std::setw(6) << row.fPosition << "  " << std::left << std::setw(28) << row.fKeyName << " id "
          << std::setw(6) << row.fId << " " << std::setw(9) << row.fTriggerType << " level " << std::setw(2)
          << row.fLevel << "  counters " << std::setw(3) << row.fCounters << std::right << " " << row.fDate << '\n';
   out << "total: " << table.fTotal << " events in " << table.fFiles.size() << " file"
       << (table.fFiles.size() == 1 ? "" : "s") << std::endl;
}

void PrintListingJson(const ListingTable& table, std::ostream& out)
{
   out << TBufferJSON::ToJSON(&table).Data() << std::endl;
}

} // namespace tools
} // namespace md
