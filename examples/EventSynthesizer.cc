/*
 * Draws synthetic events from one seeded generator, working down from the event to its counters,
 * modules and channels. Each module first gets random hits, then a raw stream made from them, and
 * the channels are derived from both, so the mask, the hits and the stream have to exist in that
 * order. The clock and the T3 second carry over between calls and are set before anything that
 * reads them. Every draw moves the shared generator on, so adding, removing or reordering one
 * changes all that follows for the same seed.
 */
#include "EventSynthesizer.h"

#include <algorithm>
#include <utility>

namespace {

const long kFirstSecond = 1420070400;      // 2015-01-01 00:00:00 UTC: a date inside the detector's lifetime
const unsigned int kGpsOffset = 315964800; // seconds between the Unix and the GPS epochs, leap seconds aside
const unsigned int kMinBins = 256;
const unsigned int kMaxBins = 512;
const unsigned int kTraceBins = 16;
const double kTraceBinning = 3.125; // ns: the 320 MHz sampling of the front-end

} // namespace

EventSynthesizer::EventSynthesizer(std::uint64_t seed) : fRandom(seed), fClock(kFirstSecond), fT3Second(0) {}

// Both ends are included: Uniform(2, 5) takes the remainder by 4 and gives 2 to 5. `low` must not
// exceed `high`, or the unsigned difference wraps. The sum is made in 64 bits so that the full
// 32-bit range does not turn into a division by zero.
unsigned int EventSynthesizer::Uniform(unsigned int low, unsigned int high)
{
   // Spelled out instead of std::uniform_int_distribution, whose results differ between standard libraries.
   return low + static_cast<unsigned int>(fRandom() % (static_cast<std::uint64_t>(high - low) + 1));
}

bool EventSynthesizer::Chance(double probability)
{
   // The top 53 bits fit a double exactly and scale to [0, 1), so a probability of 0 never
   // succeeds and 1 always does.
   return static_cast<double>(fRandom() >> 11) * 0x1.0p-53 < probability;
}

void EventSynthesizer::Fill(md::Event& event)
{
   // The gap is at least one second, so successive events never share a time.
   fClock += Uniform(1, 120);
   event.SetUTCtime(fClock);
   fT3Second = static_cast<unsigned int>(fClock) - kGpsOffset;

   const unsigned int counters = Uniform(2, 5);
   const unsigned int muons = Uniform(1, 12);
   for (unsigned int id : PickCounterIds(counters))
      FillCounter(*event.MakeCounter(id), muons);
   FillTrigger(event.GetTrigger(), std::min(64u, muons * kModulesPerCounter));
}

std::vector<unsigned int> EventSynthesizer::PickCounterIds(unsigned int count)
{
   // Counters are named after their stations; a station takes part at most once per event.
   std::vector<unsigned int> stations;
   for (unsigned int id = 1; id <= 12; ++id)
      stations.push_back(1760 + id);
   // A partial shuffle: slots before i are settled, and slot i swaps with itself or a later one,
   // so no station repeats. `count` must not exceed the 12 stations.
   for (unsigned int i = 0; i < count; ++i)
      std::swap(stations[i], stations[Uniform(i, static_cast<unsigned int>(stations.size()) - 1)]);
   stations.resize(count);
   return stations;
}

void EventSynthesizer::FillCounter(md::Counter& counter, unsigned int muons)
{
   counter.SetT3Delay(Uniform(0, 4000));
   // The draw becomes an int before 20 is taken off, since an unsigned 5 - 20 would wrap; here it
   // gives -15.
   counter.SetOffset(static_cast<char>(static_cast<int>(Uniform(0, 40)) - 20));
   counter.SetWindow(static_cast<unsigned char>(Uniform(1, 8)));
   counter.SetActiveArea(kModulesPerCounter * 2.5);
   const unsigned int counted = muons + Uniform(0, 3);
   counter.SetReconstructedMuons(counted);
   counter.SetCorrectedMuons(counted + Uniform(0, 2)); // pile-up only ever hides muons
   for (unsigned int id = 1; id <= kModulesPerCounter; ++id)
      FillModule(*counter.MakeModule(id), counted);
}

void EventSynthesizer::FillModule(md::Module& module, unsigned int muons)
{
   const bool hasT1 = Chance(0.8);
   module.SetT1(hasT1);
   module.SetLTS(hasT1 ? static_cast<unsigned int>(fRandom()) : 0);
   // Set before the raw stream is made, because FillRawStream reads the mask back from the module.
   ULong64_t mask = ~0ULL;
   if (Chance(0.3))
      mask &= ~(1ULL << Uniform(0, kChannelsPerModule - 1)); // a dead channel switched off
   module.SetMask(mask);

   std::vector<UShort_t> integrator(kChannelsPerModule);
   for (UShort_t& value : integrator)
      value = static_cast<UShort_t>(Uniform(0, 4095));
   module.SetIntegrator(integrator);

   md::Pos position;
   // Modules 1 and 2 lie at negative X, odd ids at negative Y, so the four take one quadrant each.
   const double side = module.GetId() <= 2 ? -1.0 : 1.0;
   position.X = side * (2.0 + 0.01 * Uniform(0, 100));
   position.Y = (module.GetId() % 2 ? -1.0 : 1.0) * (1.0 + 0.01 * Uniform(0, 100));
   position.Z = -2.3;
   module.SetPosition(position);

   const unsigned int bins = Uniform(kMinBins, kMaxBins);
   const std::vector<Hit> hits = MakeHits(muons, bins);
   FillRawStream(module, hits, bins);
   // One pass over the stream counts every channel's windows: most channels see none, and only the
   // others need the stream again for their signal.
   unsigned int windows[kChannelsPerModule] = {};
   // Clearing the lowest set bit each round visits set bits alone: 1010 counts channel indices 1
   // and 3.
   for (md::Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it)
      for (ULong64_t bits = (*it)->GetSample(); bits != 0; bits &= bits - 1)
         ++windows[__builtin_ctzll(bits)];
   for (unsigned int id = 1; id <= kChannelsPerModule; ++id)
      FillChannel(*module.MakeChannel(id), module, hits, windows[id - 1]);
}

std::vector<EventSynthesizer::Hit> EventSynthesizer::MakeHits(unsigned int muons, unsigned int bins)
{
   std::vector<Hit> hits;
   for (unsigned int i = 0; i < muons; ++i) {
      const unsigned int length = Uniform(2, 6);
      // Braces evaluate left to right, which fixes the order of the draws. With 256 bins and
      // length 6 the first bin is at most 250, so the pulse ends at bin 255.
      hits.push_back({Uniform(1, kChannelsPerModule), Uniform(0, bins - length), length});
   }
   return hits;
}

void EventSynthesizer::FillRawStream(md::Module& module, const std::vector<Hit>& hits, unsigned int bins)
{
   std::vector<ULong64_t> words(bins, 0);
   for (const Hit& hit : hits)
      for (unsigned int bin = hit.fFirstBin; bin < hit.fFirstBin + hit.fBins; ++bin)
         words[bin] |= 1ULL << (hit.fChannel - 1);
   for (unsigned int bin = 0; bin < bins; ++bin)
      if (Chance(0.002))
         words[bin] |= 1ULL << Uniform(0, kChannelsPerModule - 1); // electronic noise
   // Masking comes last, so it silences both hits and noise on a channel switched off.
   for (unsigned int bin = 0; bin < bins; ++bin)
      module.AddRawSample(bin, words[bin] & module.GetMask());
}

void EventSynthesizer::FillChannel(md::Channel& channel, const md::Module& module, const std::vector<Hit>& hits,
                                   unsigned int windows)
{
   const ULong64_t bit = 1ULL << (channel.GetId() - 1);
   channel.SetWindowsOn(windows);
   if (windows == 0)
      return;

   md::Signal& signal = channel.GetSignal();
   signal.SetGPS(fT3Second);
   // The board wires the scintillators in reverse order: electronic channel 0 is scintillator 64.
   signal.SetChannel(kChannelsPerModule - channel.GetId());
   for (md::Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it)
      if ((*it)->GetSample() & bit)
         signal.AddSample((*it)->GetTimeBin(), (*it)->GetSample() & bit);

   // A channel lit by noise alone has a signal but no times.
   std::vector<std::pair<unsigned int, md::Trace<char>>> times;
   for (const Hit& hit : hits)
      if (hit.fChannel == channel.GetId() && Chance(0.5))
         times.push_back(std::make_pair(hit.fFirstBin, MakePulseTrace(hit.fBins)));
   channel.SetTimes(times);
}

md::Trace<char> EventSynthesizer::MakePulseTrace(unsigned int bins)
{
   md::Trace<char> trace(kTraceBins, kTraceBinning);
   const unsigned int start = Uniform(1, 4);
   for (unsigned int i = 0; i < bins && start + i < kTraceBins; ++i)
      trace[start + i] = static_cast<char>(Uniform(40, 127));
   trace.SetStart(start);
   // The stop is one past the last sample: start 3 with 4 bins fills 3 to 6 and stops at 7.
   trace.SetStop(std::min(kTraceBins, start + bins));
   return trace;
}

void EventSynthesizer::FillTrigger(md::Trigger& trigger, unsigned int occupancy)
{
   // An event gets either an occupancy level, at least 1, or a T3 whose second matches its
   // signals' GPS second.
   if (Chance(0.5)) {
      trigger.SetOccupancyLevel(static_cast<md::Trigger::OccLevel>(std::max(1u, occupancy)));
      return;
   }
   trigger.SetType(md::Trigger::eT3);
   trigger.SetT3Sec(static_cast<int>(fT3Second));
   trigger.SetT3Mic(static_cast<int>(Uniform(0, 999999)));
}
