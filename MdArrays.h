#ifndef MD_ARRAYS_H
#define MD_ARRAYS_H

#include "MdCommon/CommonMdModule.h"

#include <Rtypes.h>

#include <cstddef>

namespace md {

/// One (time bin, sample) pair, laid out as numpy lays out an element of the aligned structured dtype
/// [("time_bin", "<u4"), ("sample", "<u8")]: 16 bytes, the sample at offset 8.
struct SampleRecord {
   UInt_t fTimeBin;
   ULong64_t fSample;
};
static_assert(sizeof(SampleRecord) == 16 && offsetof(SampleRecord, fSample) == 8,
              "SampleRecord must keep numpy's layout of an aligned (uint32, uint64) record");

/// Copies what a module or a signal holds into buffers that the caller owns, in one call, so that array
/// libraries (numpy, from Python) get a whole module at once instead of one object per sample. Nothing
/// here allocates, changes the model, or keeps a pointer to a buffer once it returns; a buffer shorter
/// than the data is filled as far as it goes and never written past.
namespace Arrays {

/// Bits of a raw sample: one per channel of a module.
const std::size_t kChannels = 64;

/// Writes the module's raw samples, in list order, to `records`, at most `capacity` of them. Returns the
/// number of raw samples the module holds, so that a short buffer shows.
std::size_t RawSamples(const Module& module, SampleRecord* records, std::size_t capacity);

/// The same for the samples of a signal.
std::size_t Samples(const Signal& signal, SampleRecord* records, std::size_t capacity);

/// One past the largest time bin among the module's raw samples, 0 when it has none: the number of time
/// bins of a channel matrix that holds every raw sample.
std::size_t TimeBins(const Module& module);

/// Overwrites `cells`, a kChannels x `bins` matrix stored row after row, with the module's raw samples:
/// cell (bit b, time bin t) is true when bit b is set in a raw sample at time bin t (in any of them, when
/// several share the bin). Raw samples at time bin `bins` or later are left out; returns how many were.
std::size_t ChannelMatrix(const Module& module, bool* cells, std::size_t bins);

} // namespace Arrays
} // namespace md

#endif
