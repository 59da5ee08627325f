/*
 * Keeps the samples of a channel with their GPS time and leaves the handling of the list to the
 * owned:: helpers. Constructors start with an empty list, and the copy constructor fills it
 * through assignment.
 */
#include "MdCommon/CommonMdSignal.h"

#include "detail/OwnedList.h"
#include "detail/StoredClasses.h"

namespace md {

Signal::Signal() : TObject(), fSigSamples(), fGPSTime(0xFFFFFFFF), fEChannel(0xFFFFFFFF)
{
   detail::MakeTitlesExact();
}

Signal::Signal(GPSTime gps, eChannel ch) : TObject(), fSigSamples(), fGPSTime(gps), fEChannel(ch)
{
   detail::MakeTitlesExact();
}

Signal::Signal(const Signal& signal) : TObject(), fSigSamples(), fGPSTime(0xFFFFFFFF), fEChannel(0xFFFFFFFF)
{
   *this = signal;
}

Signal::~Signal()
{
   ClearSignal();
}

Signal& Signal::operator=(const Signal& signal)
{
   // Stops a self-assignment before CopyInto gets one list as both source and target.
   if (this == &signal)
      return *this;
   fGPSTime = signal.fGPSTime;
   fEChannel = signal.fEChannel;
   owned::CopyInto(fSigSamples, signal.fSigSamples);
   return *this;
}

void Signal::ClearSignal()
{
   DeleteSignal();
   // Comes after DeleteSignal, which still needs the entries in the list.
   fSigSamples.clear();
}

void Signal::EraseSignal(Iterator rPos)
{
   owned::Erase(fSigSamples, rPos);
}

void Signal::EraseSignals(Iterator rStart, Iterator rEnd)
{
   owned::Erase(fSigSamples, rStart, rEnd);
}

void Signal::AddSample(unsigned int tbin, ULong64_t sample)
{
   owned::Append(fSigSamples, tbin, sample);
}

void Signal::DeleteSignal()
{
   owned::DeleteAll(fSigSamples);
}

} // namespace md
