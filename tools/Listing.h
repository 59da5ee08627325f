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

/// The listing's row of an event read from a file, from the event alone: md::File gives the event its
/// position as identifier and its key name as the trigger's algorithm text, so this is the row of that
/// position, the file left out. Python's str(event) is its line.
ListingRow EventRow(const Event& event);

/// One line of the listing: position, key name, id, trigger type, level, counters, then the date when
/// `withDate`. With `fileWidth` above 0 the line starts with the file's name, padded to that width.
std::string FormatRow(const ListingRow& row, bool withDate, std::size_t fileWidth);

/// The line after the rows: "total: 12 events in 2 files".
std::string FormatTotal(const ListingTable& table);

/// The table as JSON, written by ROOT (TBufferJSON).
std::string FormatJson(const ListingTable& table);

} // namespace tools
} // namespace md

#endif
