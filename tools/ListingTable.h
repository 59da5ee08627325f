#ifndef MD_TOOLS_LISTING_TABLE_H
#define MD_TOOLS_LISTING_TABLE_H

// These structs exist to be written as JSON by ROOT (TBufferJSON), so their member names are the keys
// that scripts read: renaming a member changes the output format. The line of a row is here too, so
// that the dictionary brings it to Python (str(event)) as well.

#include <Rtypes.h>

#include <cstddef>
#include <string>
#include <vector>

namespace md {

class Event;

namespace tools {

/// One stored event as the listing shows it.
struct ListingRow {
   UInt_t fPosition = 0;     ///< position in the sequence of all files, from 1
   std::string fFile;        ///< file the event was read from
   std::string fKeyName;     ///< key the event is stored under
   UInt_t fId = 0;           ///< identifier the reading gave the event
   Int_t fTriggerId = 0;     ///< identifier the event had when written, parsed from the key name
   std::string fTriggerType; ///< "Occupancy", "T3" or "None"
   Int_t fLevel = 0;         ///< occupancy level
   UInt_t fCounters = 0;     ///< number of counters
   std::string fDate;        ///< event date, without the line end
};

/// The listing's row of an event read from a file, from the event alone: md::File gives the event its
/// position as identifier and its key name as the trigger's algorithm text, so this is the row of that
/// position, the file left out. Python's str(event) is its line.
ListingRow EventRow(const Event& event);

/// One line of the listing: position, key name, id, trigger type, level, counters, then the date when
/// `withDate`. With `fileWidth` above 0 the line starts with the file's name, padded to that width.
std::string FormatRow(const ListingRow& row, bool withDate, std::size_t fileWidth);

/// The listing of one or several files: the events in reading order and their number.
struct ListingTable {
   std::vector<std::string> fFiles;
   std::vector<ListingRow> fEvents;
   UInt_t fTotal = 0;
};

} // namespace tools
} // namespace md

#endif
