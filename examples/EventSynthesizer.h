#ifndef MD_EXAMPLES_EVENT_SYNTHESIZER_H
#define MD_EXAMPLES_EVENT_SYNTHESIZER_H

#include "MdCommon/CommonMdEvent.h"

#include <cstdint>
#include <random>
#include <vector>

/// Makes synthetic but plausible detector events: a few counters of four 64-channel modules each, a
/// raw sample stream per module in which muon pulses set the bits of the channels they cross, and the
/// signals, traces and trigger that the acquisition derives from that stream.
///
/// The same seed gives the same events on every machine: the generator never reads the clock.
class EventSynthesizer {
public:
   explicit EventSynthesizer(std::uint64_t seed);

   /// Fills an empty event with the next synthetic event of the sequence.
   void Fill(md::Event& event);

   static const unsigned int kModulesPerCounter = 4;
   static const unsigned int kChannelsPerModule = 64;

private:
   /// One muon crossing: the channel it lights, from which time bin, for how many bins.
   struct Hit {
      unsigned int fChannel;
      unsigned int fFirstBin;
      unsigned int fBins;
   };

   unsigned int Uniform(unsigned int low, unsigned int high);
   bool Chance(double probability);
   std::vector<unsigned int> PickCounterIds(unsigned int count);
   void FillCounter(md::Counter& counter, unsigned int muons);
   void FillModule(md::Module& module, unsigned int muons);
   std::vector<Hit> MakeHits(unsigned int muons, unsigned int bins);
   void FillRawStream(md::Module& module, const std::vector<Hit>& hits, unsigned int bins);
   /// `windows`: the time bins of the module's stream in which the channel's bit is set.
   void FillChannel(md::Channel& channel, const md::Module& module, const std::vector<Hit>& hits, unsigned int windows);
   md::Trace<char> MakePulseTrace(unsigned int bins);
   void FillTrigger(md::Trigger& trigger, unsigned int occupancy);

   std::mt19937_64 fRandom;
   long fClock;            ///< Seconds of the next event; advances by a random gap per event.
   unsigned int fT3Second; ///< GPS second of the current event's T3.
};

#endif
