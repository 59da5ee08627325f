#ifndef MD_TESTS_TEMP_FILE_H
#define MD_TESTS_TEMP_FILE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace md {
namespace test {

/// A file name in the test's temporary folder, unique to this process, removed when the guard goes.
class TempFile {
public:
   explicit TempFile(const std::string& stem)
      : fPath(Folder() + "/" + stem + "." + std::to_string(::getpid()) + "." + std::to_string(Next()) + ".root")
   {
      std::remove(fPath.c_str());
   }
   ~TempFile() { std::remove(fPath.c_str()); }
   TempFile(const TempFile&) = delete;
   TempFile& operator=(const TempFile&) = delete;

   const std::string& Path() const { return fPath; }
   const char* c_str() const { return fPath.c_str(); }

private:
   static std::string Folder()
   {
      const char* dir = std::getenv("TMPDIR");
      return dir && *dir ? dir : "/tmp";
   }
   static unsigned Next()
   {
      static unsigned counter = 0;
      return ++counter;
   }

   std::string fPath;
};

} // namespace test
} // namespace md

#endif
