#ifndef MD_COMMON_MD_SIGNAL_H
#define MD_COMMON_MD_SIGNAL_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

// Sibling headers are included behind their own guards: the dictionary carries the text of every model
// header, in this order, and ROOT's interpreter must not look for the files when they are not installed.
#ifndef MD_COMMON_RAW_SAMPLE_H
#include "CommonRawSample.h"
#endif

#include <cstddef>
#include <vector>

namespace md {

/// The sampled signal of one scintillator channel. The signal owns its samples: every element of the
/// sample list is a heap object that the signal alone deletes.
class Signal : public TObject {
public:
   typedef std::vector<RawSample*> SigSample; // /< map of pairs: (tbin, sample) -> used for one channel only
   typedef SigSample::iterator Iterator;
   typedef SigSample::const_iterator ConstIterator;
   typedef unsigned int GPSTime;
   typedef unsigned int eChannel;

   Signal();                         // /< default constructor
   Signal(GPSTime gps, eChannel ch); // /< GPS and electronic channel  Ctor
   Signal(const Signal& signal);     // /< copy constructor
   Signal& operator=(const Signal& signal);
   virtual ~Signal();

   Iterator Begin() { return fSigSamples.begin(); }
   Iterator End() { return fSigSamples.end(); }
   ConstIterator Begin() const { return fSigSamples.begin(); }
   ConstIterator End() const { return fSigSamples.end(); }
   /// The samples again, for range-for: `for (md::RawSample* sample : signal)`.
   Iterator begin() { return fSigSamples.begin(); }
   Iterator end() { return fSigSamples.end(); }
   ConstIterator begin() const { return fSigSamples.begin(); }
   ConstIterator end() const { return fSigSamples.end(); }
   size_t Size() const { return fSigSamples.size(); }
   bool IsEmpty() const { return fSigSamples.empty(); } // /< Size check

   void SetGPS(GPSTime gps) { fGPSTime = gps; }
   GPSTime GetGPS() const { return fGPSTime; }
   void SetChannel(unsigned int ch) { fEChannel = ch; }
   /// The stored unsigned value read as signed: the default 0xFFFFFFFF comes back as -1.
   int GetChannel() const { return static_cast<int>(fEChannel); }

   void ClearSignal();                                // /< Clear raw signal
   void EraseSignal(Iterator rPos);                   // /< Erase element (sample) at rPos
   void EraseSignals(Iterator rStart, Iterator rEnd); // /< Erase element (sample) at rPos
   /// Appends a sample; nothing is looked up, replaced or reordered. A pointer to a sample, from the
   /// iterators, stays valid until the signal erases or clears it, is assigned to, or is destroyed.
   void AddSample(unsigned int tbin, ULong64_t sample);

private:
   void DeleteSignal();

   SigSample fSigSamples; // /<
   GPSTime fGPSTime;      // /< GPS time (should be a T3 from the tank)
   // A title longer than a line stays on its member's line.
   // clang-format off
   eChannel fEChannel;    // /< Electronic board channel (Warning: do not correspond to scintillator number neither to PMT pixel number)
   // clang-format on

   ClassDef(Signal, 1) // Basic raw md data class
};

/// Position of a module with respect to its station's tank. The library fixes no unit.
class Pos {
public:
   typedef double XPos;
   typedef double YPos;
   typedef double ZPos;

   Pos() : X(0), Y(0), Z(0) {}
   Pos(const Pos& pos) : X(pos.X), Y(pos.Y), Z(pos.Z) {}
   Pos& operator=(const Pos& pos)
   {
      X = pos.X;
      Y = pos.Y;
      Z = pos.Z;
      return *this;
   }
   virtual ~Pos() {}

   XPos X;
   YPos Y;
   ZPos Z;
};

} // namespace md

#endif
