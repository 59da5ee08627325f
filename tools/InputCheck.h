#ifndef MD_TOOLS_INPUT_CHECK_H
#define MD_TOOLS_INPUT_CHECK_H

#include <string>

namespace md {
namespace tools {

/// Why `name` cannot be read as an event file, in a few words, or "" when ROOT opens it cleanly.
///
/// A file that ROOT can only open by recovering it (truncated, or never closed) counts as unreadable:
/// the events it would yield are an unknown part of what was written. ROOT's own diagnostics are held
/// back during the check, so that the caller reports the problem in one line.
std::string FindProblem(const std::string& name);

} // namespace tools
} // namespace md

#endif
