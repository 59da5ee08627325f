#ifndef MD_DETAIL_BYTE_SOURCE_H
#define MD_DETAIL_BYTE_SOURCE_H

// Where the bytes of an event file come from, for the format checks and for ROOT alike: a local file
// opened by its literal name, or a remote one read through ROOT's own client. The checks read a file
// through its source before ROOT trusts any of it, and ROOT then reads the same source (SourceFile), so
// that there is one byte source and not two, and what the checks have read is not asked for again.
// Internal to the library, not installed.

#include <Rtypes.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TFile;

namespace md {
namespace detail {

/// Byte ranges of a file: (position, length).
using Ranges = std::vector<std::pair<Long64_t, Int_t>>;

class ByteSource {
public:
   ByteSource() = default;
   virtual ~ByteSource();
   ByteSource(const ByteSource&) = delete;
   ByteSource& operator=(const ByteSource&) = delete;

   /// The file's length in bytes, -1 when it cannot be had.
   virtual Long64_t GetSize() const = 0;
   /// Whether the bytes come from elsewhere than this machine's disk.
   virtual bool IsRemote() const = 0;
   /// Whether the file is still open (Close() has not been called).
   virtual bool IsOpen() const = 0;
   virtual void Close() = 0;
   /// A local file's descriptor, through which ROOT writes; -1 for a remote one.
   virtual int GetDescriptor() const { return -1; }

   /// Reads `length` bytes at `position` into `buffer`: from what Keep() holds, or in one request. False
   /// when the source cannot give them all (the file is shorter, a read failed, a server went away).
   /// `requested`, when given, tells whether a request went out.
   bool Read(Long64_t position, char* buffer, Int_t length, bool* requested = nullptr);
   /// Reads `ranges`, sorted by position, into `buffer` one after the other, in as few requests as the
   /// source allows (one vector read of a remote file).
   bool ReadRanges(char* buffer, const Ranges& ranges);
   /// Reads `ranges` as ReadRanges() does and keeps their bytes, so that reading them again costs no
   /// request: what the checks read at opening, ROOT then reads once more.
   bool Keep(Ranges ranges);
   /// Gives up what Keep() holds.
   void Forget();

protected:
   virtual bool ReadDirect(Long64_t position, char* buffer, Int_t length) = 0;
   /// The default reads range after range.
   virtual bool ReadDirectRanges(char* buffer, const Ranges& ranges);

private:
   const std::string* FindKept(Long64_t position, Int_t length, Long64_t& start) const;

   std::vector<std::pair<Long64_t, std::string>> fKept; ///< bytes read by Keep(), at their positions
};

/// What a name held when its source was opened.
enum class SourceProblem {
   eNone,
   eAbsent,      ///< no such file
   eDirectory,   ///< a directory
   eNotRegular,  ///< a FIFO, socket or device: never opened, never replaced
   eDenied,      ///< no permission
   eUnreachable, ///< the server of a URL did not answer, or no server listens there
   eOther        ///< any other failure; the description says which
};

/// The source of `name` or why there is none, with the problem in a few words for a message that names
/// the file ("no such file", "a directory, not a file", ...).
struct OpenedSource {
   std::unique_ptr<ByteSource> fSource;
   SourceProblem fProblem = SourceProblem::eNone;
   std::string fDescription;
};

/// How a local file is opened.
enum class LocalAccess {
   eRead,    ///< an existing file, read only
   eUpdate,  ///< an existing file, or a new one when there is none, read and written
   eRecreate ///< a new file, in place of any file of that name
};

/// Opens the local file `path` (taken literally) after making sure that it is a regular file, or that
/// there is none where one is to be made: a FIFO or a device is never opened (it would block or feed
/// without end) and never replaced. `created` tells whether a new file was made.
OpenedSource OpenLocalSource(const std::string& path, LocalAccess access, bool* created = nullptr);

/// Opens the URL `url` for reading through ROOT's client for its protocol, as a raw file that ROOT only
/// reads bytes from. ROOT's own error lines for a URL that cannot be opened are held back: the problem
/// says what happened. The XRootD client's waiting is bounded first (BoundRemoteWaiting).
OpenedSource OpenRemoteSource(const std::string& url);

/// Bounds the XRootD client's waiting, once per process, where neither ROOT's settings (NetXNG.* in a
/// .rootrc) nor the client's environment (XRD_*) choose: a connection is tried for kConnectionWindow
/// seconds, kConnectionRetries times, and a request is given up after kRequestTimeout seconds without an
/// answer. The client's defaults (120 s, 5 tries, 1800 s) leave a caller waiting for many minutes on a
/// server that is down.
void BoundRemoteWaiting();
constexpr int kConnectionWindow = 5;
constexpr int kConnectionRetries = 2;
constexpr int kRequestTimeout = 30;

} // namespace detail
} // namespace md

#endif
