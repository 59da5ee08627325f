// Selection for ROOT's dictionary generator: the listing structs, so that TBufferJSON can write them, and
// the line of an event that Python's str(event) prints.
// The pragmas are read by ROOT's dictionary generator, in ROOT's own syntax.
// clang-format off
#ifdef __CLING__

#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;

#pragma link C++ namespace md::tools;

#pragma link C++ struct md::tools::ListingRow+;
#pragma link C++ struct md::tools::ListingTable+;
#pragma link C++ class vector<md::tools::ListingRow>;
#pragma link C++ function md::tools::EventRow;
#pragma link C++ function md::tools::FormatRow;

#endif
