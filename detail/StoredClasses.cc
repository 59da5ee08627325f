#include "detail/StoredClasses.h"

#include "MdCommon/CommonMdEvent.h"

#include <TClass.h>
#include <TDataMember.h>
#include <TObjArray.h>
#include <TStreamerElement.h>
#include <TInterpreter.h>
#include <TVirtualMutex.h>
#include <TVirtualStreamerInfo.h>

#include <atomic>
#include <mutex>

namespace md {
namespace detail {

const char* const kStoredClasses[10] = {
   "md::RawSample", "md::Signal",  "md::Pos",     "md::Trace<char>", "md::Channel",
   "md::Module",    "md::Counter", "md::Trigger", "md::Event",       "pair<unsigned int,md::Trace<char> >"};

namespace {

struct ExactTitle {
   TClass* (*fClass)();
   const char* fMember;
   const char* fTitle;
};

// The titles of the model that end in a blank, to the character. The model headers carry them too, but
// without the blank (their formatter and ROOT's generator both strip it), so they are spelled out here.
const ExactTitle kExactTitles[] = {
   {&Signal::Class, "fSigSamples", "/< "},
   {&Module::Class, "fPos", "/< Module position with respect to tank "},
   {&Event::Class, "fId", "/< Event Id this value is internally managed when writing (reading) from (to) file "},
};

std::atomic<bool> gDone(false); ///< MakeTitlesExact has run

// The class's current description is the one ROOT writes into every file that stores one of its
// objects, when the file closes; it is built here if nothing has needed it yet. The member's own
// title is set too, so that a description built from it later agrees.
void SetTitle(const ExactTitle& exact)
{
   TClass* cl = exact.fClass();
   TVirtualStreamerInfo* info = cl ? cl->GetStreamerInfo() : nullptr;
   TObjArray* elements = info ? info->GetElements() : nullptr;
   auto* element = elements ? dynamic_cast<TStreamerElement*>(elements->FindObject(exact.fMember)) : nullptr;
   if (!element)
      return;
   element->SetTitle(exact.fTitle);
   if (TDataMember* member = cl->GetDataMember(exact.fMember))
      member->SetTitle(exact.fTitle);
}

/// Runs `apply` under ROOT's own lock for its class descriptions when ROOT runs thread-safe: ROOT takes
/// it around its own changes to them, so a second thread waits here instead of racing, and no two locks
/// are ever taken in opposite orders. Without thread safety ROOT has no lock, and a lock of ours keeps two
/// threads that build their first model objects at once from building ROOT's descriptions together.
template <typename Apply>
void UnderRootsLock(Apply apply)
{
   static std::recursive_mutex withoutRootLock;
   std::unique_lock<std::recursive_mutex> ours(withoutRootLock, std::defer_lock);
   if (!gInterpreterMutex)
      ours.lock();
   R__LOCKGUARD(gInterpreterMutex);
   static bool inProgress = false; // ROOT may build a model object while it builds the descriptions
   if (inProgress)
      return;
   inProgress = true;
   apply();
   inProgress = false;
}

void SetAll()
{
   for (const ExactTitle& exact : kExactTitles)
      SetTitle(exact);
}

} // namespace

void MakeTitlesExact()
{
   if (gDone.load(std::memory_order_acquire))
      return;
   UnderRootsLock([] {
      if (gDone.load(std::memory_order_relaxed))
         return;
      SetAll();
      gDone.store(true, std::memory_order_release);
   });
}

void RestoreTitles()
{
   UnderRootsLock([] {
      SetAll();
      gDone.store(true, std::memory_order_release);
   });
}

} // namespace detail
} // namespace md
