#ifndef MD_STORED_TITLES_H
#define MD_STORED_TITLES_H

// Internal to the library: the member titles that every file's class descriptions must carry.

namespace md {
namespace titles {

/// Gives the stored description of every member whose title ends in a blank its exact title, once per
/// process; ROOT's dictionary generator drops that blank. The constructors of the classes concerned call
/// it, so that it has run before any of their objects can be written, whoever writes them; it costs an
/// atomic load after the first call.
void MakeExact();

} // namespace titles
} // namespace md

#endif
