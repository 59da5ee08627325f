/*
 * Holds a module's settings and two lists of pointers, its channels and its raw samples, and is
 * responsible for releasing what they point to. List work goes through the owned helpers, copying
 * goes through operator=, and the destructor empties both lists.
 */
#include "MdCommon/CommonMdModule.h"

#include "detail/OwnedList.h"
#include "detail/StoredClasses.h"

namespace md {

Module::Module()
   : TObject(), fId(0xFFFFFFFF), fSigMap(), fHasT1(false), Integrator(), fLTS(0), fMask(0), fChList(), fPos()
{
   detail::MakeTitlesExact();
}

Module::Module(ID id) : TObject(), fId(id), fSigMap(), fHasT1(false), Integrator(), fLTS(0), fMask(0), fChList(), fPos()
{
   detail::MakeTitlesExact();
}

// Delegating first gives the assignment an initialised target with empty lists.
Module::Module(const Module& module) : Module()
{
   *this = module;
}

Module& Module::operator=(const Module& module)
{
   // Self-assignment would hand CopyInto one list as both source and target.
   if (this == &module)
      return *this;
   fId = module.fId;
   fPos = module.fPos;
   fHasT1 = module.fHasT1;
   fLTS = module.fLTS;
   fMask = module.fMask;
   Integrator = module.Integrator;
   owned::CopyInto(fSigMap, module.fSigMap);
   owned::CopyInto(fChList, module.fChList);
   return *this;
}

Module::~Module()
{
   ClearChannels();
   ClearRawSignal();
}

Channel* Module::MakeChannel(ID id)
{
   return owned::Append(fChList, id);
}

Channel* Module::GetChannel(ID id)
{
   return owned::Find(fChList, id);
}

void Module::ClearChannels()
{
   // Must precede clear(), which drops the pointers without freeing what they point to.
   DeleteChannels();
   fChList.clear();
}

void Module::EraseChannel(Iterator cPos)
{
   owned::Erase(fChList, cPos);
}

void Module::EraseChannels(Iterator cStart, Iterator cEnd)
{
   owned::Erase(fChList, cStart, cEnd);
}

void Module::AddRawSample(unsigned int time, ULong64_t sample)
{
   owned::Append(fSigMap, time, sample);
}

// Scans in list order, so the first entry with this time bin wins. A bin without an entry gives
// all 64 bits set, which looks the same as a stored sample of that value.
ULong64_t Module::GetSampleAt(unsigned int time)
{
   for (const RawSample* sample : fSigMap)
      if (sample && sample->GetTimeBin() == time)
         return sample->GetSample();
   return 0xFFFFFFFFFFFFFFFFULL;
}

void Module::ClearRawSignal()
{
   DeleteRawSignal();
   fSigMap.clear();
}

void Module::EraseRawSignal(RawIterator rPos)
{
   owned::Erase(fSigMap, rPos);
}

void Module::DeleteChannels()
{
   owned::DeleteAll(fChList);
}

void Module::DeleteRawSignal()
{
   owned::DeleteAll(fSigMap);
}

} // namespace md
