#include "InputCheck.h"

#include "MdFile.h"
#include "MdFileName.h"
#include "Output.h"
#include "RootWarningsHeldBack.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace md {
namespace tools {

namespace {

const char kRootMagic[] = {'r', 'o', 'o', 't'};

std::string SystemProblem(int error)
{
   switch (error) {
   case ENOENT: return "no such file";
   case EACCES: return "no permission to read it";
   default: return std::strerror(error);
   }
}

} // namespace

std::string FindProblem(const std::string& name)
{
   // What the name stands for is what is checked: a URL that is read from elsewhere only tells what it
   // holds when it is opened.
   const std::string path = LocalPath(name);
   if (path.empty())
      return IsUrl(name) ? "" : "no such file";
   struct stat status {};
   if (::stat(path.c_str(), &status) != 0)
      return SystemProblem(errno);
   if (S_ISDIR(status.st_mode))
      return "a directory, not a file";
   if (!S_ISREG(status.st_mode))
      return "not a regular file (a FIFO, a socket or a device)";
   // O_NONBLOCK: should the name have become a FIFO since the stat, the open must not wait for a writer.
   const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
   if (fd < 0)
      return SystemProblem(errno);
   char start[sizeof kRootMagic] = {};
   const ssize_t got = ::read(fd, start, sizeof start);
   ::close(fd);
   if (got < 0)
      return SystemProblem(errno);
   if (got != static_cast<ssize_t>(sizeof start) || std::memcmp(start, kRootMagic, sizeof start) != 0)
      return "not a ROOT file";
   return "";
}

bool OpenInput(File& file, const std::string& name, Output& output)
{
   const std::string problem = FindProblem(name);
   if (!problem.empty()) {
      output.Error(name + ": " + problem);
      return false;
   }
   const RootWarningsHeldBack quieter;
   if (file.Open(name.c_str(), File::eRead) != File::eOk) {
      const std::string& why = LastOpeningProblem();
      output.Error(name + ": " + (why.empty() ? "not a ROOT file, or damaged beyond what ROOT can open" : why));
      return false;
   }
   return true;
}

} // namespace tools
} // namespace md
