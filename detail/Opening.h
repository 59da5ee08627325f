#ifndef MD_DETAIL_OPENING_H
#define MD_DETAIL_OPENING_H

// The file layer's policy of opening and closing: what a name opens (MdFileName.h: a local name taken
// literally, a URL read through ROOT's client), which files ROOT may open and how (checked first through
// the file's own byte source, as they stand, or through ROOT's recovery), the recreate and update rules,
// the compression of what is written, and the closing that tells whether everything reached the disk.
// md::File keeps only its own bookkeeping and calls this. Internal to the library, not installed.

#include "MdFile.h"

#include <Rtypes.h>

#include <memory>
#include <string>

class TFile;

namespace md {
namespace detail {

/// How a file opened for reading, as the one read-side entry point OpenForReading found it.
struct ReadOpening {
   enum How {
      eUnreadable,    ///< no such file, not a regular file, or a remote file ROOT could not open
      eUnusable,      ///< not a ROOT file, or its header or top directory is beyond use
      eUnrecoverable, ///< incomplete, and nothing in it can be recovered
      eAsItStands,    ///< ROOT opened it as it stands
      eRecovered      ///< incomplete (never closed, key list or class descriptions damaged): read by recovery
   };
   How fHow = eUnreadable;
   /// For eUnreadable, why, in a few words for a message that names the file ("no such file", "a
   /// directory, not a file", "its server does not answer (...)").
   std::string fProblem;
   /// The open file for eAsItStands and eRecovered, null otherwise.
   std::unique_ptr<TFile> fFile;
   /// For eRecovered, the keys ROOT's recovery found whose records pass the record check.
   Int_t fRecoveredKeys = 0;
};

/// Opens `name` for reading once the format checks allow it, as md::File and mdevent check both open:
/// a name that holds no regular file or a file whose header is beyond use never reaches ROOT, and a file
/// that ROOT cannot open as it stands is read through its recovery, whether it lies on this machine's
/// disk or behind a URL. Prints nothing.
ReadOpening OpenForReading(const char* name);

/// Opens `name` as md::File::Open does: for reading through OpenForReading, saying in one line on
/// standard error how many events a recovery got; for writing (eRecreate, eUpdate) after the format
/// checks, only a local name, never over something other than a regular file, never updating a file
/// ROOT could not update safely, with `compression` (File::Open's setting). Null after the line "Error
/// opening file: " and the name on standard error; LastOpeningProblem() then says why.
TFile* OpenFile(const char* name, File::Mode mode, int compression);

/// Why the last OpenFile of this thread failed, in a few words for a message that names the file; empty
/// when it did not fail or when no more is known than that the file could not be opened.
const std::string& LastOpeningProblem();

/// Has ROOT write out and close `file`, as File::Close does. False, after the line "Error closing file: "
/// and its name on standard error, when the file was open for writing and ROOT could not write all of it.
bool CloseFile(TFile& file);

} // namespace detail
} // namespace md

#endif
