/*
 * Turns stored values into display text; the range test must precede the table lookup, and a date
 * without a line end stays unchanged.
 */
#include "EventText.h"

#include "MdKey.h"

namespace md {
namespace tools {

std::string TriggerTypeName(int type)
{
   if (type < Trigger::eOccupancy || type > Trigger::eNone)
      return "Unknown";
   return Key::fStringTypes[type];
}

std::string DateText(const Event& event)
{
   std::string date = event.GetUTCdate();
   if (!date.empty() && date.back() == '\n')
      date.pop_back();
   return date;
}

} // namespace tools
} // namespace md
