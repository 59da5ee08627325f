#ifndef MD_TOOLS_EVENT_TEXT_H
#define MD_TOOLS_EVENT_TEXT_H

// How the programs show an event's trigger type and date: one place for the tools and the examples.

#include "MdCommon/CommonMdEvent.h"

#include <string>

namespace md {
namespace tools {

/// "Occupancy", "T3" or "None" (md::Key's table), or "Unknown" for a stored value outside the
/// enumeration, which a damaged or foreign file can hold: it never indexes the table.
std::string TriggerTypeName(int type);

/// The event's date text without the line end that ctime puts at its end ("Thu Jan  1 00:00:00 2015").
std::string DateText(const Event& event);

} // namespace tools
} // namespace md

#endif
