#ifndef MD_TESTS_TEMP_FILE_H
#define MD_TESTS_TEMP_FILE_H

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>

namespace md {
namespace test {

/// The test's temporary folder: TMPDIR, or /tmp.
inline std::string TemporaryFolder()
{
   const char* dir = std::getenv("TMPDIR");
   return dir && *dir ? dir : "/tmp";
}

/// A file name in the test's temporary folder, unique to this process, removed when the guard goes.
class TempFile {
public:
   explicit TempFile(const std::string& stem)
      : fPath(TemporaryFolder() + "/" + stem + "." + std::to_string(::getpid()) + "." + std::to_string(Next()) +
              ".root")
   {
      std::remove(fPath.c_str());
   }
   ~TempFile() { std::remove(fPath.c_str()); }
   TempFile(const TempFile&) = delete;
   TempFile& operator=(const TempFile&) = delete;

   const std::string& Path() const { return fPath; }
   const char* c_str() const { return fPath.c_str(); }

private:
   static unsigned Next()
   {
      static unsigned counter = 0;
      return ++counter;
   }

   std::string fPath;
};

/// A fresh folder in the test's temporary folder, removed with every file in it when the guard goes.
class TempFolder {
public:
   explicit TempFolder(const std::string& stem)
   {
      std::string pattern = TemporaryFolder() + "/" + stem + ".XXXXXX";
      if (::mkdtemp(&pattern[0]))
         fPath = pattern;
   }
   ~TempFolder()
   {
      for (const std::string& name : Names())
         std::remove((fPath + "/" + name).c_str());
      ::rmdir(fPath.c_str());
   }
   TempFolder(const TempFolder&) = delete;
   TempFolder& operator=(const TempFolder&) = delete;

   const std::string& Path() const { return fPath; }
   std::string operator/(const std::string& name) const { return fPath + "/" + name; }
   /// The names in the folder, hidden ones included.
   std::set<std::string> Names() const
   {
      std::set<std::string> names;
      if (DIR* dir = ::opendir(fPath.c_str())) {
         while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
               names.insert(entry->d_name);
         ::closedir(dir);
      }
      return names;
   }

private:
   std::string fPath;
};

} // namespace test
} // namespace md

#endif
