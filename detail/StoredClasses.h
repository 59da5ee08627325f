#ifndef MD_DETAIL_STORED_CLASSES_H
#define MD_DETAIL_STORED_CLASSES_H

// What every file of events describes of the model: the classes it stores and the member titles their
// descriptions must carry to the character. Internal to the library, not installed.

namespace md {
namespace detail {

/// The classes whose objects an event file stores, by the names ROOT gives them in a file's class
/// descriptions: the model's classes and the pair that Channel's traces are stored in.
extern const char* const kStoredClasses[10];

/// Gives the stored description of every member whose title ends in a blank its exact title, once per
/// process; ROOT's dictionary generator drops that blank. The constructors of the classes concerned call
/// it, so that it has run before any of their objects can be written, whoever writes them; it costs an
/// atomic load after the first call.
void MakeTitlesExact();

/// Sets the exact titles again, whatever happened since: reading a file written by a build whose titles
/// differ makes ROOT take that file's titles into its descriptions in memory. The file layer calls it
/// before ROOT writes a file's class descriptions, when the file closes.
void RestoreTitles();

} // namespace detail
} // namespace md

#endif
