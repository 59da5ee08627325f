#ifndef MD_DETAIL_RECOVERY_FILE_H
#define MD_DETAIL_RECOVERY_FILE_H

#include "detail/FormatCheck.h"

#include <TFile.h>

#include <string>

namespace md {
namespace detail {

/// A file that ROOT could not open as it stands, opened for reading through ROOT's own recovery: ROOT
/// reads it through a FormatCheck::View, which shows it the file as a writer that died after the last
/// whole record would have left it, and recovers the keys of those records (TFile::Recover). Only the
/// view's reads differ from a TFile's; nothing is written. Internal to the library, not installed.
///
/// The pattern is TMemFile's: a TFile subclass that overrides the system calls, constructed in ROOT's
/// "WEB" form so that the opening (TFile::Init) runs once the subclass exists.
class RecoveryFile : public TFile {
public:
   /// Opens the incomplete local file `path` that `check` examined. Null when no key is recovered;
   /// otherwise the file, whose key list holds only the keys IsRecordReadable accepts, each once.
   /// The class descriptions are read when ROOT can read them, and left out otherwise.
   static TFile* Open(const std::string& path, const FormatCheck& check);

   RecoveryFile(const std::string& path, const FormatCheck::View& view);
   ~RecoveryFile() override;

protected:
   Int_t SysRead(Int_t fd, void* buf, Int_t len) override;
   Long64_t SysSeek(Int_t fd, Long64_t offset, Int_t whence) override;
   Int_t SysStat(Int_t fd, Long_t* id, Long64_t* size, Long_t* flags, Long_t* modtime) override;

private:
   void KeepReadableKeys();

   FormatCheck::View fView;
   Long64_t fPosition; ///< where the next SysRead reads
};

} // namespace detail
} // namespace md

#endif
