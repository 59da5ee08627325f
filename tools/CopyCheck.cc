/*
 * Screens a file by its first key alone and asks ColumnarCopyProblem only when that key is
 * unreadable or malformed.
 */
#include "CopyCheck.h"

#include "ColumnarWriter.h"
#include "MdFile.h"
#include "MdKey.h"

namespace md {
namespace tools {

std::string CopyCheck(const std::string& name, File& file)
{
   std::string key;
   if (file.NumberOfEvents() == 0 || (file.GetKeyName(1, key) == File::eOk && ParseKeyName(key).fWellFormed))
      return "";
   return ColumnarCopyProblem(name);
}

} // namespace tools
} // namespace md
