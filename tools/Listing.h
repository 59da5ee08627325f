#ifndef MD_TOOLS_LISTING_H
#define MD_TOOLS_LISTING_H

#include "ListingTable.h"

#include <string>

namespace md {

class Event;

namespace tools {

struct Place;

/// The listing's row of a position, from what its key name says; the date only from the event, when
/// there is one.
ListingRow MakeRow(const Place& place, const Event* event);

/// The line after the rows: "total: 12 events in 2 files".
std::string FormatTotal(const ListingTable& table);

/// The table as JSON, written by ROOT (TBufferJSON).
std::string FormatJson(const ListingTable& table);

} // namespace tools
} // namespace md

#endif
