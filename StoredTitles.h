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

/// Sets the exact titles again, whatever happened since: reading a file written by a build whose titles
/// differ makes ROOT take that file's titles into its descriptions in memory. The file layer calls it
/// before ROOT writes a file's class descriptions, when the file closes.
void Restore();

} // namespace titles
} // namespace md

#endif
