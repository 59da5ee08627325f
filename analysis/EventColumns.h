#ifndef MD_ANALYSIS_EVENT_COLUMNS_H
#define MD_ANALYSIS_EVENT_COLUMNS_H

// The records of the columnar copy. Their member names are the names of the copy's columns (an analyst
// writes `counters.modules.rawSamples.sample` in RDataFrame or uproot), so they follow the getters of the
// event model in lowerCamelCase instead of the `f` prefix of ROOT's classes. The trailing comments become
// the fields' descriptions in every copy. Changing a name, a type or the order changes the copy's schema:
// readers of earlier copies rely on them.

#include <cstdint>
#include <vector>

namespace md {
namespace columns {

/// One (time bin, 64-bit sample) pair: a module's raw sample, where bit i is channel i at that time bin,
/// or one sample of a channel's signal.
struct RawSample {
   std::uint32_t timeBin = 0; ///< time bin at which the sample was taken
   std::uint64_t sample = 0;  ///< the 64-bit sample value
};

/// One timed trace of a channel: the time it is paired with and the binned run of values.
struct Trace {
   std::uint32_t time = 0;          ///< time the trace is paired with
   double binning = 0;              ///< width of one bin
   std::uint64_t start = 0;         ///< start position in the run
   std::uint64_t stop = 0;          ///< stop position in the run
   std::vector<std::int8_t> values; ///< one value per bin, in bin order
};

/// One scintillator channel with its signal, flattened: the signal's members sit beside the channel's.
struct Channel {
   std::uint32_t id = 0;                ///< channel identifier, the scintillator number (1-64)
   std::uint32_t gpsTime = 0;           ///< GPS time of the signal
   std::uint32_t electronicChannel = 0; ///< channel of the electronics board (not the scintillator number)
   std::vector<RawSample> samples;      ///< the signal's samples, in stored order
   std::uint32_t windowsOn = 0;         ///< number of windows with matched pattern
   std::vector<Trace> traces;           ///< the timed traces, in stored order
};

/// One module of a counter.
struct Module {
   std::uint32_t id = 0;                  ///< module identifier (1-4)
   bool hasT1 = false;                    ///< the module had data when the T3 arrived
   std::uint32_t lts = 0;                 ///< local time stamp (valid only when hasT1)
   std::uint64_t mask = 0;                ///< 64-bit channel mask
   std::vector<std::uint16_t> integrator; ///< integrator values
   double x = 0;                          ///< position with respect to the tank
   double y = 0;                          ///< position with respect to the tank
   double z = 0;                          ///< position with respect to the tank
   std::vector<RawSample> rawSamples;     ///< raw samples: bit i of a sample is channel i at its time bin
   std::vector<Channel> channels;         ///< the channels, in stored order
};

/// One counter taking part in an event.
struct Counter {
   std::uint32_t id = 0;                 ///< counter identifier
   std::uint32_t t3Delay = 0;            ///< delay of T3 at the station with retrieved T1
   std::int8_t offset = 0;               ///< signed 8-bit offset
   std::uint8_t window = 0;              ///< unsigned 8-bit window
   double activeArea = 0;                ///< horizontal active area
   std::uint32_t reconstructedMuons = 0; ///< reconstructed muons
   std::uint32_t correctedMuons = 0;     ///< muons corrected by pile-up
   std::vector<Module> modules;          ///< the modules, in stored order
};

} // namespace columns
} // namespace md

#endif
