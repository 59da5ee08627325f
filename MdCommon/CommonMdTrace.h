#ifndef MD_COMMON_MD_TRACE_H
#define MD_COMMON_MD_TRACE_H

#include <TObject.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace md {

/// A binned run of values, one per bin, with the width of a bin and a start and a stop position.
///
/// Start and stop are plain numbers that the trace never checks against its size. The sized
/// constructors put the stop one past the last value; PushBack and PopBack move it only while it
/// designates the last value, so it follows a trace that is filled value by value.
///
/// The library registers only Trace<char>. It carries no class version of its own: ROOT identifies it
/// through its run-time type. Inside a channel's timed traces it is stored whole, member by member; but
/// a Trace<char> written on its own as a top-level object (TObject::Write) keeps only its TObject part,
/// because without a ClassDef of its own ROOT streams it as a TObject (the dictionary generator warns
/// of this at every build). Store traces through a channel.
template <typename T>
class Trace : public TObject {
public:
   typedef T ValueType;
   typedef unsigned long SizeType;
   typedef typename std::vector<T>::iterator Iterator;
   typedef typename std::vector<T>::const_iterator ConstIterator;

   Trace() : fArray(), fBinning(0.0), fStart(0), fStop(0) {}
   Trace(const SizeType size, const double binning, const T& init = T())
      : fArray(size, init), fBinning(binning), fStart(0), fStop(size)
   {
   }
   Trace(const SizeType size, const T* const cArray, const double binning)
      : fArray(cArray, cArray + size), fBinning(binning), fStart(0), fStop(size)
   {
   }
   Trace(const Trace& trace)
      : TObject(), fArray(trace.fArray), fBinning(trace.fBinning), fStart(trace.fStart), fStop(trace.fStop)
   {
   }
   /// Copies values, bin width, start and stop; the target keeps its own TObject state.
   Trace& operator=(const Trace& trace)
   {
      fArray = trace.fArray;
      fBinning = trace.fBinning;
      fStart = trace.fStart;
      fStop = trace.fStop;
      return *this;
   }
   virtual ~Trace() {}

   Iterator Begin() { return fArray.begin(); }
   Iterator End() { return fArray.end(); }
   ConstIterator Begin() const { return fArray.begin(); }
   ConstIterator End() const { return fArray.end(); }

   /// Unchecked access: the fast path.
   T& operator[](const SizeType i) { return fArray[i]; }
   const T& operator[](const SizeType i) const { return fArray[i]; }
   /// Checked access: throws std::out_of_range when i is not less than GetSize().
   T& At(const SizeType i) { return fArray.at(i); }
   const T& At(const SizeType i) const { return fArray.at(i); }

   SizeType GetSize() const { return fArray.size(); }
   double GetBinning() const { return fBinning; }
   void SetBinning(const double binning) { fBinning = binning; }
   SizeType GetStart() const { return fStart; }
   void SetStart(const SizeType start) { fStart = start; }
   SizeType GetStop() const { return fStop; }
   void SetStop(const SizeType stop) { fStop = stop; }

   void PushBack(const T& value)
   {
      // For an empty trace n - 1 wraps to the largest SizeType: only such a stop follows the first value.
      const SizeType n = fArray.size();
      if (fStop == n - 1)
         fStop = n;
      fArray.push_back(value);
   }
   /// Removes the last value; on an empty trace it does nothing.
   void PopBack()
   {
      const SizeType n = fArray.size();
      if (n == 0)
         return;
      if (fStop == n - 1)
         fStop = n - 2; // wraps to the largest SizeType when the only value goes
      fArray.pop_back();
   }
   /// Removes the values; bin width, start and stop stay, so the stop may lie past the end afterwards.
   void ClearTrace() { fArray.clear(); }
   void ResetAll(const T& value = T()) { fArray.assign(fArray.size(), value); }
   /// Exchanges values (in constant time), bin widths, starts and stops; not the TObject parts.
   void Swap(Trace& trace)
   {
      fArray.swap(trace.fArray);
      std::swap(fBinning, trace.fBinning);
      std::swap(fStart, trace.fStart);
      std::swap(fStop, trace.fStop);
   }

   /// Every value negated (for char, -(-128) wraps to -128); bin width, start and stop kept.
   Trace operator-() const
   {
      Trace negated(GetSize(), fBinning);
      for (SizeType i = 0; i < GetSize(); ++i)
         negated.fArray[i] = static_cast<T>(-fArray[i]);
      negated.fStart = fStart;
      negated.fStop = fStop;
      return negated;
   }
   /// Values, bin width, start and stop all equal. A NaN bin width is equal to nothing, itself included.
   bool operator==(const Trace& trace) const
   {
      return fArray == trace.fArray && fBinning == trace.fBinning && fStart == trace.fStart && fStop == trace.fStop;
   }
   bool operator!=(const Trace& trace) const { return !(*this == trace); }

protected:
   std::vector<T> fArray;
   double fBinning;
   SizeType fStart;
   SizeType fStop;
};

} // namespace md

#endif
