/*
 * Keeps a counter's settings beside a list of module pointers, and deletes those modules when it
 * is destroyed. Work on the list goes mostly through the shared owned helpers, and copy
 * construction reuses assignment.
 */
#include "MdCommon/CommonMdCounter.h"

#include "detail/OwnedList.h"

namespace md {

// The area and the muon counts have no value of their own until a caller sets them: zero keeps a new
// counter's stored form defined.
Counter::Counter()
   : TObject(), fModList(), fId(0xFFFFFFFF), fT3Delay(0xFFFFFFFF), fOffset(0), fWindow(255), fActiveArea(0.0),
     fReconstructedMuons(0), fCorrectedMuons(0)
{
}

Counter::Counter(ID id) : Counter()
{
   fId = id;
}

// The delegated constructor has already completed the object, so an exception while copying
// modules still runs the destructor.
Counter::Counter(const Counter& counter) : Counter()
{
   *this = counter;
}

// The TObject base is not assigned, so the target keeps its own bits and unique ID.
Counter& Counter::operator=(const Counter& counter)
{
   if (this == &counter)
      return *this;
   fId = counter.fId;
   fT3Delay = counter.fT3Delay;
   fOffset = counter.fOffset;
   fWindow = counter.fWindow;
   fActiveArea = counter.fActiveArea;
   fReconstructedMuons = counter.fReconstructedMuons;
   fCorrectedMuons = counter.fCorrectedMuons;
   owned::CopyInto(fModList, counter.fModList);
   return *this;
}

Counter::~Counter()
{
   ClearModules();
}

Module* Counter::MakeModule(ID id)
{
   return owned::Append(fModList, id);
}

void Counter::AddModule(const Module& module)
{
   owned::Append(fModList, module);
}

Module* Counter::GetModule(ID id)
{
   return owned::Find(fModList, id);
}

void Counter::ClearModules()
{
   // Deletion comes first: clearing a list of raw pointers frees none of the modules.
   DeleteModules();
   fModList.clear();
}

void Counter::EraseModule(Iterator sPos)
{
   owned::Erase(fModList, sPos);
}

void Counter::EraseModules(Iterator sStart, Iterator sEnd)
{
   owned::Erase(fModList, sStart, sEnd);
}

void Counter::DeleteModules()
{
   owned::DeleteAll(fModList);
}

} // namespace md
