#include "detail/RecoveryFile.h"

#include <TKey.h>
#include <TList.h>
#include <TROOT.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>

namespace md {
namespace detail {

TFile* RecoveryFile::Open(const std::string& path, const FormatCheck& check)
{
   // ROOT makes a file whose class descriptions it cannot read a zombie; the events it holds are read
   // with the library's own descriptions then, which serve every class version this library writes.
   for (const bool hideClassDescriptions : {false, true}) {
      if (hideClassDescriptions && !check.HasClassDescriptions())
         break;
      std::unique_ptr<RecoveryFile> file(new RecoveryFile(path, check.MakeRecoveryView(hideClassDescriptions)));
      if (!file->IsZombie()) {
         file->KeepReadableKeys();
         // As ROOT refuses a file from which it recovers no key.
         return file->GetNkeys() > 0 ? file.release() : nullptr;
      }
   }
   return nullptr;
}

RecoveryFile::RecoveryFile(const std::string& path, const FormatCheck::View& view)
   : TFile(path.c_str(), "WEB"), fView(view), fPosition(0)
{
   fRealName = path.c_str();
   fD = TFile::SysOpen(path.c_str(), O_RDONLY, 0644);
   if (fD == -1) {
      MakeZombie();
      gDirectory = gROOT;
      return;
   }
   Init(kFALSE);
}

// TFile's destructor closes the file too, but after this class's view is gone.
RecoveryFile::~RecoveryFile()
{
   Close();
}

Int_t RecoveryFile::SysRead(Int_t fd, void* buf, Int_t len)
{
   const Long64_t left = fView.fSize > fPosition ? fView.fSize - fPosition : 0;
   if (len > left)
      len = static_cast<Int_t>(left);
   const Int_t done = TFile::SysRead(fd, buf, len);
   if (done <= 0)
      return done;
   const Long64_t end = fPosition + done;
   for (const auto& patch : fView.fPatches) {
      const Long64_t from = patch.first > fPosition ? patch.first : fPosition;
      const Long64_t patchEnd = patch.first + static_cast<Long64_t>(patch.second.size());
      const Long64_t to = patchEnd < end ? patchEnd : end;
      if (from < to)
         std::memcpy(static_cast<char*>(buf) + (from - fPosition), patch.second.data() + (from - patch.first),
                     static_cast<std::size_t>(to - from));
   }
   fPosition = end;
   return done;
}

Long64_t RecoveryFile::SysSeek(Int_t fd, Long64_t offset, Int_t whence)
{
   const Long64_t at = TFile::SysSeek(fd, offset, whence);
   if (at >= 0)
      fPosition = at;
   return at;
}

Int_t RecoveryFile::SysStat(Int_t fd, Long_t* id, Long64_t* size, Long_t* flags, Long_t* modtime)
{
   const Int_t result = TFile::SysStat(fd, id, size, flags, modtime);
   if (result == 0 && *size > fView.fSize)
      *size = fView.fSize;
   return result;
}

// TFile::Recover takes every record header it finds, even that of a record cut short, and when fewer
// than a header's bytes are left it takes the previous header again: such keys read garbage or an
// event twice, and leave the list here.
void RecoveryFile::KeepReadableKeys()
{
   TList* keys = GetListOfKeys();
   std::set<Long64_t> seen;
   for (TObjLink* link = keys->FirstLink(); link;) {
      TObjLink* next = link->Next();
      TKey* key = dynamic_cast<TKey*>(link->GetObject());
      if (!key || !seen.insert(key->GetSeekKey()).second || !IsRecordReadable(*this, *key)) {
         keys->Remove(link);
         delete key;
      }
      link = next;
   }
}

} // namespace detail
} // namespace md
