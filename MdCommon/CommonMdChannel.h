#ifndef MD_COMMON_MD_CHANNEL_H
#define MD_COMMON_MD_CHANNEL_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

// Sibling headers are included behind their own guards: the dictionary carries the text of every model
// header, in this order, and ROOT's interpreter must not look for the files when they are not installed.
#ifndef MD_COMMON_MD_SIGNAL_H
#include "CommonMdSignal.h"
#endif
#ifndef MD_COMMON_MD_TRACE_H
#include "CommonMdTrace.h"
#endif

#include <utility>
#include <vector>

namespace md {

/// One scintillator channel of a module: its signal, the count of windows in which a pattern matched
/// and a list of (time, trace) pairs. The channel holds its signal and its traces by value.
///
/// Unlike the other classes of the event tree, assignment also takes over the source's TObject state
/// (TObject::operator=).
class Channel : public TObject {
public:
   Channel();                       // /< Default constructor
   Channel(ID id);                  // /< Id constructor
   Channel(const Channel& channel); // /< Copy constructor
   Channel& operator=(const Channel& channel);
   virtual ~Channel();

   Signal& GetSignal() { return fSignal; } // /< Get reference to data class
   /// True when the signal holds NO samples: the name reads the other way round, and callers rely on
   /// it returning GetSignal().IsEmpty().
   bool HasSignal() { return fSignal.IsEmpty(); }

   void SetId(ID id) { fId = id; } // /< Set scintillator id (1-64)
   ID GetId() { return fId; }      // /< Get scintillator id (1-64)

   void SetWindowsOn(unsigned int wOn) { fWindowsOn = wOn; }
   unsigned int GetWindowsOn() { return fWindowsOn; }

   /// Replaces the timed traces with a copy of t.
   void SetTimes(const std::vector<std::pair<unsigned int, Trace<char>>>& t) { fTimes = t; }
   const std::vector<std::pair<unsigned int, Trace<char>>>& GetTimes() { return fTimes; }

private:
   Signal fSignal;          // /< Channel associated data
   ID fId;                  // /< Channel Id (1-64)
   unsigned int fWindowsOn; // number of windows with matched pattern
   std::vector<std::pair<unsigned int, Trace<char>>> fTimes;

   ClassDef(Channel, 1) // Channel structure
};

} // namespace md

#endif
