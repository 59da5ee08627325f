/*
 * Refuses an output that is a URL, is one of the inputs, or exists while `force` is off, and
 * reports the first of these that applies.
 */
#include "OutputGuard.h"

#include "ColumnarWriter.h"
#include "MdFileName.h"
#include "Output.h"

#include <sys/stat.h>

namespace md {
namespace tools {

namespace {

/// Whether anything has the name, a dangling link included.
bool Exists(const std::string& name)
{
   // lstat() looks at the link itself; stat() would follow a dangling link and report the name as
   // free.
   struct stat status {};
   return ::lstat(name.c_str(), &status) == 0;
}

std::string IsAnInput(const std::string& output, const std::string& input)
{
   return output + ": is one of the inputs (" + input + "); nothing written";
}

} // namespace

bool MayWriteOutput(const std::vector<std::string>& inputs, const std::string& output, bool force, Output& messages)
{
   if (IsUrl(output)) {
      messages.Error(output + ": a URL; files are written only to local paths; nothing written");
      return false;
   }
   // The inputs are compared before `force` is looked at, so --force cannot make a command replace
   // its own input.
   for (const std::string& input : inputs)
      if (IsSameFile(input, output)) {
         messages.Error(IsAnInput(output, input));
         return false;
      }
   if (!force && Exists(output)) {
      messages.Error(output + ": exists; nothing written (--force replaces it)");
      return false;
   }
   return true;
}

} // namespace tools
} // namespace md
