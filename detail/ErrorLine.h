#ifndef MD_DETAIL_ERROR_LINE_H
#define MD_DETAIL_ERROR_LINE_H

// How the library writes a message: one line on standard error. Internal to the library, not installed.

#include <iostream>
#include <string>

namespace md {
namespace detail {

/// Prints `line` and its end on standard error in a single write, so that the lines of files opened on
/// several threads at once (md::ForEachEvent) come out whole.
inline void WriteErrorLine(const std::string& line)
{
   std::cerr << (line + '\n') << std::flush;
}

} // namespace detail
} // namespace md

#endif
