#include "detail/ByteSource.h"

#include <TEnv.h>
#include <TError.h>
#include <TFile.h>
#include <TUrl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace md {
namespace detail {

ByteSource::~ByteSource() = default;

const std::string* ByteSource::FindKept(Long64_t position, Int_t length, Long64_t& start) const
{
   for (const auto& kept : fKept)
      if (position >= kept.first && position + length <= kept.first + static_cast<Long64_t>(kept.second.size())) {
         start = kept.first;
         return &kept.second;
      }
   return nullptr;
}

bool ByteSource::Read(Long64_t position, char* buffer, Int_t length, bool* requested)
{
   if (requested)
      *requested = false;
   if (length < 0 || position < 0)
      return false;
   Long64_t start = 0;
   if (const std::string* kept = FindKept(position, length, start)) {
      std::memcpy(buffer, kept->data() + (position - start), static_cast<std::size_t>(length));
      return true;
   }
   if (requested)
      *requested = true;
   return ReadDirect(position, buffer, length);
}

bool ByteSource::ReadRanges(char* buffer, const Ranges& ranges)
{
   return ReadDirectRanges(buffer, ranges);
}

bool ByteSource::ReadDirectRanges(char* buffer, const Ranges& ranges)
{
   for (const auto& range : ranges) {
      if (!ReadDirect(range.first, buffer, range.second))
         return false;
      buffer += range.second;
   }
   return true;
}

bool ByteSource::Keep(Ranges ranges)
{
   Ranges wanted;
   Long64_t total = 0;
   for (const auto& range : ranges) {
      Long64_t start = 0;
      if (range.second > 0 && !FindKept(range.first, range.second, start)) {
         wanted.push_back(range);
         total += range.second;
      }
   }
   if (wanted.empty())
      return true;
   std::sort(wanted.begin(), wanted.end());
   std::string bytes(static_cast<std::size_t>(total), '\0');
   if (!ReadRanges(&bytes[0], wanted))
      return false;
   std::size_t at = 0;
   for (const auto& range : wanted) {
      fKept.emplace_back(range.first, bytes.substr(at, static_cast<std::size_t>(range.second)));
      at += static_cast<std::size_t>(range.second);
   }
   return true;
}

void ByteSource::Forget()
{
   std::vector<std::pair<Long64_t, std::string>>().swap(fKept);
}

namespace {

// ---- A local file ----

class LocalSource : public ByteSource {
public:
   explicit LocalSource(int descriptor) : fDescriptor(descriptor) {}
   ~LocalSource() override { CloseDescriptor(); }

   Long64_t GetSize() const override
   {
      struct stat status {};
      return fDescriptor >= 0 && ::fstat(fDescriptor, &status) == 0 ? static_cast<Long64_t>(status.st_size) : -1;
   }
   bool IsRemote() const override { return false; }
   bool IsOpen() const override { return fDescriptor >= 0; }
   void Close() override { CloseDescriptor(); }
   int GetDescriptor() const override { return fDescriptor; }

protected:
   bool ReadDirect(Long64_t position, char* buffer, Int_t length) override
   {
      std::size_t done = 0;
      const auto wanted = static_cast<std::size_t>(length);
      while (done < wanted) {
         const ssize_t n = ::pread(fDescriptor, buffer + done, wanted - done, static_cast<off_t>(position + done));
         if (n < 0 && errno == EINTR)
            continue;
         if (n <= 0)
            return false;
         done += static_cast<std::size_t>(n);
      }
      return true;
   }

private:
   void CloseDescriptor()
   {
      if (fDescriptor >= 0)
         ::close(fDescriptor);
      fDescriptor = -1;
   }

   int fDescriptor;
};

std::string SystemProblem(int error, bool writing, SourceProblem& problem)
{
   switch (error) {
   case ENOENT:
   case ENOTDIR: problem = SourceProblem::eAbsent; return "no such file";
   case EACCES:
   case EPERM:
      problem = SourceProblem::eDenied;
      return writing ? "no permission to write it" : "no permission to read it";
   case EISDIR: problem = SourceProblem::eDirectory; return "a directory, not a file";
   default: problem = SourceProblem::eOther; return std::strerror(error);
   }
}

OpenedSource Failed(SourceProblem problem, std::string description)
{
   OpenedSource opened;
   opened.fProblem = problem;
   opened.fDescription = std::move(description);
   return opened;
}

OpenedSource FailedWithErrno(int error, LocalAccess access)
{
   SourceProblem problem = SourceProblem::eOther;
   std::string description = SystemProblem(error, access != LocalAccess::eRead, problem);
   return Failed(problem, std::move(description));
}

/// What is at `path`: a problem when it is something other than a regular file.
OpenedSource NotARegularFile(const struct stat& status)
{
   if (S_ISDIR(status.st_mode))
      return Failed(SourceProblem::eDirectory, "a directory, not a file");
   return Failed(SourceProblem::eNotRegular, "not a regular file (a FIFO, a socket or a device)");
}

} // namespace

OpenedSource OpenLocalSource(const std::string& path, LocalAccess access, bool* created)
{
   if (created)
      *created = false;
   if (path.empty())
      return Failed(SourceProblem::eAbsent, "no such file");
   struct stat status {};
   const bool exists = ::stat(path.c_str(), &status) == 0;
   if (!exists && (errno != ENOENT || access == LocalAccess::eRead))
      return FailedWithErrno(errno, access);
   if (exists && !S_ISREG(status.st_mode))
      return NotARegularFile(status);
   int flags = O_CLOEXEC | O_NONBLOCK; // should the name have become a FIFO since, the open must not wait
   if (access == LocalAccess::eRead) {
      flags |= O_RDONLY;
   } else if (access == LocalAccess::eUpdate && exists) {
      flags |= O_RDWR;
   } else {
      // A new file, as ROOT makes one for recreate: the old one goes, then the name is taken afresh, and
      // whatever took it in between is not written through.
      if (exists && ::unlink(path.c_str()) != 0)
         return FailedWithErrno(errno, access);
      flags |= O_RDWR | O_CREAT | O_EXCL;
   }
   const int descriptor = ::open(path.c_str(), flags, 0644);
   if (descriptor < 0)
      return FailedWithErrno(errno, access);
   if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return NotARegularFile(status);
   }
   // Blocking again for the reads and writes of a regular file.
   ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
   if (created)
      *created = (flags & O_CREAT) != 0;
   OpenedSource opened;
   opened.fSource.reset(new LocalSource(descriptor));
   return opened;
}

namespace {

// ---- A remote file, through ROOT's client ----

class RemoteSource : public ByteSource {
public:
   explicit RemoteSource(std::unique_ptr<TFile> raw) : fRaw(std::move(raw)), fSize(fRaw->GetSize()), fLost(false) {}
   ~RemoteSource() override { CloseRaw(); }

   Long64_t GetSize() const override { return fSize; }
   bool IsRemote() const override { return true; }
   bool IsOpen() const override { return fRaw != nullptr; }
   void Close() override { CloseRaw(); }

protected:
   // Once a read has failed, the server is taken for gone: every later read fails at once instead of
   // waiting out the client's time limits again, position after position.
   bool ReadDirect(Long64_t position, char* buffer, Int_t length) override
   {
      if (!fRaw || fLost)
         return false;
      try {
         fLost = fRaw->ReadBuffer(buffer, position, length);
      } catch (...) {
         fLost = true;
      }
      return !fLost;
   }
   bool ReadDirectRanges(char* buffer, const Ranges& ranges) override
   {
      if (!fRaw || fLost)
         return false;
      if (ranges.empty())
         return true;
      std::vector<Long64_t> positions;
      std::vector<Int_t> lengths;
      for (const auto& range : ranges) {
         positions.push_back(range.first);
         lengths.push_back(range.second);
      }
      try {
         fLost = fRaw->ReadBuffers(buffer, positions.data(), lengths.data(), static_cast<Int_t>(ranges.size()));
      } catch (...) {
         fLost = true;
      }
      return !fLost;
   }

private:
   void CloseRaw()
   {
      if (fRaw) {
         try {
            fRaw->Close();
         } catch (...) {
            fLost = true; // the server went away: the file is given up all the same
         }
      }
      fRaw.reset();
   }

   std::unique_ptr<TFile> fRaw; ///< the file as ROOT's client opened it, in raw mode: bytes only
   Long64_t fSize;
   bool fLost;
};

/// ROOT's error lines of this thread, kept instead of printed while one lives; the lines of other
/// threads go on to the handler that was there before. ROOT has one handler for the whole process, so the
/// first of these to start puts this one in place and the last to end puts the old one back.
class HeldErrors {
public:
   HeldErrors()
   {
      const std::lock_guard<std::mutex> lock(Mutex());
      if (Users()++ == 0)
         Previous() = SetErrorHandler(&Handle);
      Current() = this;
   }
   ~HeldErrors()
   {
      Current() = nullptr;
      const std::lock_guard<std::mutex> lock(Mutex());
      if (--Users() == 0)
         SetErrorHandler(Previous());
   }
   HeldErrors(const HeldErrors&) = delete;
   HeldErrors& operator=(const HeldErrors&) = delete;

   const std::string& Text() const { return fText; }

private:
   static void Handle(int level, Bool_t abort, const char* location, const char* message)
   {
      HeldErrors* const held = Current();
      if (held && level >= kError && !abort) {
         held->fText += message ? message : "";
         held->fText += '\n';
         return;
      }
      if (ErrorHandlerFunc_t previous = Previous())
         previous(level, abort, location, message);
   }
   static std::mutex& Mutex()
   {
      static std::mutex mutex;
      return mutex;
   }
   static int& Users()
   {
      static int users = 0;
      return users;
   }
   static ErrorHandlerFunc_t& Previous()
   {
      static ErrorHandlerFunc_t previous = nullptr;
      return previous;
   }
   static HeldErrors*& Current()
   {
      thread_local HeldErrors* current = nullptr;
      return current;
   }

   std::string fText;
};

/// The first line of what ROOT said, for a message of one line.
std::string FirstLine(const std::string& text)
{
   std::string line = text.substr(0, text.find('\n'));
   return line.empty() ? std::string("ROOT could not open it") : line;
}

/// What ROOT's client said when it could not open a URL, in the words a message uses for a local file
/// where there are such words. The numbers are those of the XRootD protocol (kXR_NotFound, ...).
OpenedSource RemoteFailure(const std::string& said)
{
   if (said.find("[3011]") != std::string::npos)
      return Failed(SourceProblem::eAbsent, "no such file");
   if (said.find("[3016]") != std::string::npos)
      return Failed(SourceProblem::eDirectory, "a directory, not a file");
   if (said.find("[3010]") != std::string::npos)
      return Failed(SourceProblem::eDenied, "no permission to read it");
   for (const char* unreachable : {"Connection", "Socket", "expired", "Invalid address", "timeout"})
      if (said.find(unreachable) != std::string::npos)
         return Failed(SourceProblem::eUnreachable, "its server does not answer (" + FirstLine(said) + ")");
   return Failed(SourceProblem::eOther, "cannot be opened (" + FirstLine(said) + ")");
}

void SetUnlessChosen(const char* setting, const char* variable, int value)
{
   const char* chosen = std::getenv(variable);
   if (std::strlen(gEnv->GetValue(setting, "")) == 0 && !(chosen && *chosen))
      gEnv->SetValue(setting, value);
}

} // namespace

void BoundRemoteWaiting()
{
   static std::once_flag once;
   std::call_once(once, [] {
      // ROOT hands these to the client each time it opens a file (TNetXNGFile::SetEnv).
      SetUnlessChosen("NetXNG.ConnectionWindow", "XRD_CONNECTIONWINDOW", kConnectionWindow);
      SetUnlessChosen("NetXNG.RequestTimeout", "XRD_REQUESTTIMEOUT", kRequestTimeout);
      // The client looks at its time limits this often (15 s by default).
      SetUnlessChosen("NetXNG.TimeoutResolution", "XRD_TIMEOUTRESOLUTION", 1);
      // ROOT passes NetXNG.ConnectionRetry on as the request timeout, so the number of tries goes through
      // the client's own variable, which it reads when it first starts.
      ::setenv("XRD_CONNECTIONRETRY", std::to_string(kConnectionRetries).c_str(), 0);
   });
}

OpenedSource OpenRemoteSource(const std::string& url)
{
   BoundRemoteWaiting();
   // In raw mode ROOT opens the file and reads nothing of it: the checks come first.
   TUrl raw(url.c_str(), kTRUE);
   const std::string options = raw.GetOptions();
   raw.SetOptions(((options.empty() ? std::string() : options + "&") + "filetype=raw").c_str());
   std::unique_ptr<TFile> file;
   std::string said;
   {
      const HeldErrors held;
      try {
         file.reset(TFile::Open(raw.GetUrl(), "READ"));
      } catch (const std::exception& error) {
         said = error.what();
      } catch (...) {
         said = "ROOT threw while opening it";
      }
      said = held.Text() + said;
   }
   if (!file || file->IsZombie() || !file->IsOpen())
      return RemoteFailure(said);
   if (file->GetSize() < 0)
      return Failed(SourceProblem::eOther, "its size cannot be had");
   OpenedSource opened;
   opened.fSource.reset(new RemoteSource(std::move(file)));
   return opened;
}

} // namespace detail
} // namespace md
