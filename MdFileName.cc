#include "MdFileName.h"

#include "detail/ByteSource.h"
#include "detail/Opening.h"

#include <TEnv.h>
#include <TFile.h>
#include <TString.h>
#include <TUrl.h>

#include <cctype>

namespace md {

namespace {

const char kFileScheme[] = "file:";

bool HasFileScheme(const std::string& name)
{
   return name.compare(0, sizeof kFileScheme - 1, kFileScheme) == 0;
}

/// A scheme as URLs spell it (a letter, then letters, digits, "+", "-" or "."), then "://".
bool HasNetworkScheme(const std::string& name)
{
   const std::size_t colon = name.find("://");
   if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(name[0])))
      return false;
   for (std::size_t i = 1; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
         return false;
   }
   return true;
}

} // namespace

bool IsUrl(const std::string& name)
{
   return HasFileScheme(name) || HasNetworkScheme(name);
}

std::string LocalPath(const std::string& name)
{
   if (!IsUrl(name))
      return name;
   if (HasFileScheme(name))
      return TUrl(name.c_str(), kTRUE).GetFile();
   // TFile::Open asks the same question (with the prefix of the setting Path.Localroot) before it goes to
   // the network, and reads the local file when the answer is kLocal. Asking loads ROOT's client for the
   // protocol, which takes its settings as it starts.
   detail::BoundRemoteWaiting();
   TString local = gEnv->GetValue("Path.Localroot", "");
   if (TFile::GetType(name.c_str(), "READ", &local) == TFile::kLocal)
      return TUrl(local.Data(), kTRUE).GetFile();
   return std::string();
}

const std::string& LastOpeningProblem()
{
   return detail::LastOpeningProblem();
}

} // namespace md
