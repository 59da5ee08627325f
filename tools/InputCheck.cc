#include "InputCheck.h"

#include <TError.h>
#include <TFile.h>
#include <TSystem.h>

#include <memory>

namespace md {
namespace tools {

namespace {

/// Raises ROOT's message threshold for the lifetime of the guard.
class QuietRoot {
public:
   QuietRoot() : fPrevious(gErrorIgnoreLevel) { gErrorIgnoreLevel = kFatal; }
   ~QuietRoot() { gErrorIgnoreLevel = fPrevious; }
   QuietRoot(const QuietRoot&) = delete;
   QuietRoot& operator=(const QuietRoot&) = delete;

private:
   Int_t fPrevious;
};

} // namespace

std::string FindProblem(const std::string& name)
{
   // AccessPathName returns true when the path can NOT be reached.
   if (gSystem->AccessPathName(name.c_str(), kReadPermission))
      return "no such file or no permission to read it";
   QuietRoot quiet;
   std::unique_ptr<TFile> file(TFile::Open(name.c_str(), "READ"));
   if (!file || file->IsZombie())
      return "not a ROOT file, or damaged beyond what ROOT can open";
   if (file->TestBit(TFile::kRecovered))
      return "damaged (truncated or never closed): ROOT could only recover part of it";
   return "";
}

} // namespace tools
} // namespace md
