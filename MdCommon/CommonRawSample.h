#ifndef MD_COMMON_RAW_SAMPLE_H
#define MD_COMMON_RAW_SAMPLE_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

#include <TObject.h>

namespace md {

/// Identifier of events, counters, modules and channels. Constructors that are given none set all
/// 32 bits (4294967295).
typedef unsigned int ID;

/// One 64-bit sample value taken at one time bin.
class RawSample : public TObject {
public:
   RawSample();                                    // /< Default constructor
   RawSample(unsigned int tbin, ULong64_t sample); // /< constructor
   RawSample(const RawSample& sample);             // /< Copy constructor
   virtual ~RawSample();

   /// Copies the value and the time bin; the target keeps its own TObject state.
   RawSample& operator=(const RawSample& sample);

   ULong64_t GetSample() const { return fSample; }
   void SetSample(ULong64_t s) { fSample = s; }
   unsigned int GetTimeBin() const { return fTimeBin; }
   void SetTimeBin(unsigned int t) { fTimeBin = t; }

private:
   ULong64_t fSample;
   unsigned int fTimeBin;

   ClassDef(RawSample, 1) // Raw sample structure
};

} // namespace md

#endif
