#ifndef MD_TOOLS_DUMP_H
#define MD_TOOLS_DUMP_H

#include "MdCommon/CommonMdEvent.h"

#include <iosfwd>
#include <string>

namespace md {
namespace tools {

/// Reads the event at `position` (from 1) of `file` into `event`. Returns 0, or 1 after a line on
/// `errors` when the position holds no event.
int ReadEventAt(const std::string& file, unsigned int position, Event& event, std::ostream& errors);

/// Every member of every level of the event, one per line, indented by level. The getters of the
/// model are not all const, hence the non-const event.
void PrintEventTree(Event& event, std::ostream& out);

/// The event as ROOT's JSON (TBufferJSON), which TBufferJSON::FromJSON turns back into an md::Event.
void PrintEventJson(const Event& event, std::ostream& out);

} // namespace tools
} // namespace md

#endif
