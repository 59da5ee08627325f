#include "PendingOutput.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace md {
namespace tools {

namespace {

/// The folder of `path` ("." for a bare name) and its last part.
std::pair<std::string, std::string> Split(const std::string& path)
{
   const std::size_t slash = path.rfind('/');
   if (slash == std::string::npos)
      return {".", path};
   return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

/// `name` with every character that ROOT or a shell could read as more than a character (a URL's "?",
/// "#" and ":", "$", "~", blanks) replaced: the file is opened by ROOT under this name.
std::string Plain(const std::string& name)
{
   std::string plain = name;
   for (char& c : plain)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
         c = '_';
   return plain;
}

std::string Reason(int error)
{
   return std::strerror(error);
}

} // namespace

PendingOutput::PendingOutput(std::string output) : fOutput(std::move(output)), fPath(), fError()
{
   struct stat status;
   if (::stat(fOutput.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      fError = fOutput + ": is not a regular file; nothing written";
      return;
   }
   const auto parts = Split(fOutput);
   std::string pattern = parts.first + "/." + Plain(parts.second) + ".XXXXXX";
   const int descriptor = ::mkstemp(&pattern[0]);
   if (descriptor < 0) {
      fError = fOutput + ": cannot be written (" + Reason(errno) + ")";
      return;
   }
   ::close(descriptor);
   fPath = pattern;
}

PendingOutput::~PendingOutput()
{
   if (!fPath.empty())
      std::remove(fPath.c_str());
}

std::string PendingOutput::AsOutput(std::string text) const
{
   if (fPath.empty())
      return text;
   for (std::size_t at = text.find(fPath); at != std::string::npos; at = text.find(fPath, at + fOutput.size()))
      text.replace(at, fPath.size(), fOutput);
   return text;
}

// The file gets the permissions that the user's file-creation mask gives a new file (mkstemp made it for
// its owner alone). Without `replace`, link() gives it the name only if nothing has it, at the moment
// of the link.
bool PendingOutput::Keep(bool replace)
{
   if (fPath.empty())
      return false;
   const mode_t mask = ::umask(0);
   ::umask(mask);
   ::chmod(fPath.c_str(), 0666 & ~mask);
   struct stat status;
   if (::stat(fOutput.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      fError = fOutput + ": is not a regular file; nothing written";
      return false;
   }
   if (replace) {
      if (::rename(fPath.c_str(), fOutput.c_str()) != 0) {
         fError = fOutput + ": cannot be written (" + Reason(errno) + "); nothing written";
         return false;
      }
   } else if (::link(fPath.c_str(), fOutput.c_str()) == 0) {
      std::remove(fPath.c_str());
   } else {
      const int error = errno;
      // A file system without hard links: the name is given if nothing has it now.
      const bool noLinks = error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
      if (error == EEXIST || (noLinks && ::lstat(fOutput.c_str(), &status) == 0)) {
         fError = fOutput + ": exists; nothing written (--force replaces it)";
         return false;
      }
      if (!noLinks || ::rename(fPath.c_str(), fOutput.c_str()) != 0) {
         fError = fOutput + ": cannot be written (" + Reason(noLinks ? errno : error) + "); nothing written";
         return false;
      }
   }
   fPath.clear();
   return true;
}

} // namespace tools
} // namespace md
