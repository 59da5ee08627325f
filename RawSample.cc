/*
 * Pairs a sample value with its time bin; assignment copies these two fields and leaves the
 * TObject part of the target as it was.
 */
#include "MdCommon/CommonRawSample.h"

namespace md {

RawSample::RawSample() : TObject(), fSample(0), fTimeBin(0) {}

RawSample::RawSample(unsigned int tbin, ULong64_t sample) : TObject(), fSample(sample), fTimeBin(tbin) {}

RawSample::RawSample(const RawSample& sample) : TObject(), fSample(0), fTimeBin(0)
{
   *this = sample;
}

RawSample::~RawSample() {}

RawSample& RawSample::operator=(const RawSample& sample)
{
   fSample = sample.fSample;
   fTimeBin = sample.fTimeBin;
   return *this;
}

} // namespace md
