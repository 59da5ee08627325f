#ifndef MD_TOOLS_INPUT_CHECK_H
#define MD_TOOLS_INPUT_CHECK_H

#include <string>

namespace md {

class File;

namespace tools {

class Output;

/// Why `name` cannot be an event file, in a few words, or "" when it may be one: an existing regular
/// file that can be read and that starts the way every ROOT file does, or a URL read from elsewhere,
/// which says what it holds only when it is opened. What is checked is what md::File opens
/// (md::LocalPath). ROOT is not asked: a FIFO or a device would block it or feed it without end, and
/// what it makes of a real ROOT file, damaged or recovered, md::File reports itself.
std::string FindProblem(const std::string& name);

/// Opens `name` for reading into `file` (appended to what it holds), after FindProblem. A problem is
/// reported through `output`, one line naming the file and saying why (for a URL: no such file, a
/// directory, a server that does not answer), and gives false. ROOT's own information and
/// warnings are held back meanwhile (for a file it recovers, md::File says in one line what it got);
/// its errors and its report of a crash are not.
bool OpenInput(File& file, const std::string& name, Output& output);

} // namespace tools
} // namespace md

#endif
