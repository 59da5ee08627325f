#ifndef MD_TESTS_PLACED_FILE_H
#define MD_TESTS_PLACED_FILE_H

// A file that a test writes and then has the library open, on this machine's disk or behind the tests'
// XRootD server: the same case runs both ways, and what the library makes of a file must not depend on
// where it lies.

#include "TempFile.h"
#include "XRootDServer.h"

#include <memory>
#include <ostream>
#include <string>

namespace md {
namespace test {

enum class Where { eLocal, eRemote };

inline const char* WhereName(Where where)
{
   return where == Where::eLocal ? "Local" : "Remote";
}

inline void PrintTo(Where where, std::ostream* os)
{
   *os << WhereName(where);
}

/// A file written at Path() and opened as Name(): a temporary local file, or a file of the XRootD
/// server's data folder read through its root:// URL. Removed when the guard goes.
class PlacedFile {
public:
   PlacedFile(Where where, const std::string& stem)
   {
      if (where == Where::eLocal)
         fLocal.reset(new TempFile(stem));
      else
         fRemote.reset(new RemoteFile(*XRootDServer::Shared(), stem));
   }

   /// Where the test writes the file's bytes.
   std::string Path() const { return fLocal ? fLocal->Path() : fRemote->Path(); }
   /// The name the library opens.
   std::string Name() const { return fLocal ? fLocal->Path() : fRemote->Url(); }
   /// To be called once the file is written: the server's user must be able to read it.
   void Publish() const
   {
      if (fRemote)
         fRemote->Publish();
   }

private:
   std::unique_ptr<TempFile> fLocal;
   std::unique_ptr<RemoteFile> fRemote;
};

/// In a GoogleTest case: skips it (or fails it, as MD_REQUIRE_XROOTD does) when `where` is remote and
/// there is no server.
#define MD_REQUIRE_PLACE(where)                                                                                        \
   do {                                                                                                                \
      if ((where) == ::md::test::Where::eRemote)                                                                       \
         MD_REQUIRE_XROOTD(::md::test::XRootDServer::Shared());                                                        \
   } while (false)

} // namespace test
} // namespace md

#endif
