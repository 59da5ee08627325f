#ifndef MD_BENCHMARKS_SYNTHETIC_EVENT_H
#define MD_BENCHMARKS_SYNTHETIC_EVENT_H

#include "MdCommon/CommonMdEvent.h"

#include <cstdint>

namespace md {
namespace bench {

/// An event of the size the detector produces: `counters` counters of four modules, 64 channels each,
/// `timeBins` raw samples per module, a few samples and a trace on every channel.
void FillEvent(Event& event, unsigned int counters, unsigned int timeBins);

/// The event the published figures are measured on: 8 counters of 4 modules of 64 channels, 300 raw
/// time bins per module, 6,400 signal samples and 320 traces in all. Events of different seeds have the
/// same shape and sizes and different samples.
void FillReferenceEvent(Event& event, std::uint64_t seed = 0);

/// The smallest event that still has every level: 1 counter, 1 module, 4 channels, 32 raw time bins.
void FillSmallEvent(Event& event, std::uint64_t seed = 0);

/// An event of about `megabytes` million bytes serialised: 8 counters of 4 modules of 64 channels, as
/// the reference event, with raw streams long enough for that size.
void FillHugeEvent(Event& event, unsigned int megabytes);

} // namespace bench
} // namespace md

#endif
