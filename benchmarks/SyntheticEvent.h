#ifndef MD_BENCHMARKS_SYNTHETIC_EVENT_H
#define MD_BENCHMARKS_SYNTHETIC_EVENT_H

#include "MdCommon/CommonMdEvent.h"

namespace md {
namespace bench {

/// An event of the size the detector produces: `counters` counters of four modules, 64 channels each,
/// `timeBins` raw samples per module, a few samples and a trace on every channel.
void FillEvent(Event& event, unsigned int counters, unsigned int timeBins);

} // namespace bench
} // namespace md

#endif
