#ifndef MD_TOOLS_COPY_CHECK_H
#define MD_TOOLS_COPY_CHECK_H

#include <string>

namespace md {

class File;

namespace tools {

/// The file check (EventWalk::SetFileCheck) of the commands that show events: a columnar copy (mdevent
/// convert's output), which holds no event, is named as such, with what reads it. A file whose first key
/// is an event's is not looked into further.
std::string CopyCheck(const std::string& name, File& file);

} // namespace tools
} // namespace md

#endif
