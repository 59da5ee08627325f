#ifndef MD_TOOLS_LISTING_H
#define MD_TOOLS_LISTING_H

#include "ListingTable.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace md {
namespace tools {

/// Reads every event of the files, in the order md::File gives them, into `table`. Positions that hold
/// no event are reported on `errors`, one line each, and left out of the table.
/// Returns 0 when every position held an event, 1 otherwise.
int ReadListing(const std::vector<std::string>& files, ListingTable& table, std::ostream& errors);

/// One line per event, then a line with the total.
void PrintListing(const ListingTable& table, std::ostream& out);

/// The same content as JSON, written by ROOT.
void PrintListingJson(const ListingTable& table, std::ostream& out);

} // namespace tools
} // namespace md

#endif
