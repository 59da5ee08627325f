#ifndef MD_FILE_NAME_H
#define MD_FILE_NAME_H

#include <string>

namespace md {

// What a file name means to the file layer, one rule for every caller: md::File, the programs and their
// guards (the same file, an existing output, an input that is not there) all ask these functions, so that
// what they check is what is opened; and what an opening found when it failed.
//
// A name in a URL form is a URL: a scheme followed by "://" (root://, xroot://, http://, https://, ...)
// or a name that starts with "file:". URLs are for reading, through ROOT's own client; nothing is written
// to one. Every other name is a local path, taken literally: "a.root?x=1", "hash#1.root" and
// "$HOME.root" are files of those names; no option, anchor, variable or "~" is read out of a name.

/// Whether `name` is in a URL form.
bool IsUrl(const std::string& name);

/// The local file that reading `name` opens: the name itself for a local name; the path of a file: URL
/// (as written: "file:~/a.root" is the file "~/a.root"); for a root:// URL of this machine, the local
/// path that ROOT reads in its place (ROOT opens such a URL as a local file when it can read it there).
/// Empty for a URL that is read from elsewhere.
std::string LocalPath(const std::string& name);

/// Why the last opening of a file on this thread failed (md::File's Open and constructors), in a few
/// words for a message that names the file: "no such file", "a directory, not a file", "no permission to
/// read it", "its server does not answer (...)", ...; empty when the opening succeeded or when no more
/// is known than "Error opening file".
const std::string& LastOpeningProblem();

} // namespace md

#endif
