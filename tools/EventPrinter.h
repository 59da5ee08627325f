#ifndef MD_TOOLS_EVENT_PRINTER_H
#define MD_TOOLS_EVENT_PRINTER_H

#include "MdCommon/CommonMdEvent.h"

#include <iosfwd>
#include <string>

namespace md {
namespace tools {

/// How far down the tree a dump goes: the event alone (with its trigger), then its counters, then their
/// modules (without their sample streams), then everything.
enum DumpLevel { eEventLevel = 0, eCountersLevel = 1, eModulesLevel = 2, eAllLevel = 3 };

/// The levels as the command line names them: "event", "counters", "modules", "all".
const char* DumpLevelName(DumpLevel level);

/// Every member of the event down to `level`, one per line, indented by depth; with `file`, a line that
/// names the file the event comes from. The getters of the model are not all const, hence the
/// non-const event.
void PrintEventTree(Event& event, DumpLevel level, std::ostream& out, const std::string* file = nullptr);

/// Removes from the event what `level` does not show (the counters, their modules, or the modules'
/// channels and raw samples), so that its JSON holds as much as its text.
void CutToLevel(Event& event, DumpLevel level);

/// The event as ROOT's JSON (TBufferJSON) on one line, which TBufferJSON::FromJSON turns back into an
/// md::Event: several events make one JSON document per line.
void PrintEventJson(const Event& event, std::ostream& out);

} // namespace tools
} // namespace md

#endif
