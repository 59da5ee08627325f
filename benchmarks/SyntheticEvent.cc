#include "SyntheticEvent.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace md {
namespace bench {

namespace {

void FillChannel(Channel& channel, unsigned int timeBins)
{
   for (unsigned int bin = 0; bin < timeBins; bin += 16)
      channel.GetSignal().AddSample(bin, 1ULL << (channel.GetId() % 64));
   std::vector<char> values(timeBins / 4, 1);
   std::vector<std::pair<unsigned int, Trace<char>>> times;
   times.emplace_back(timeBins / 2, Trace<char>(values.size(), values.data(), 3.125));
   channel.SetTimes(times);
   channel.SetWindowsOn(1);
}

void FillModule(Module& module, unsigned int timeBins)
{
   for (unsigned int bin = 0; bin < timeBins; ++bin)
      module.AddRawSample(bin, 0x0123456789ABCDEFULL ^ bin);
   for (ID ch = 1; ch <= 64; ++ch)
      FillChannel(*module.MakeChannel(ch), timeBins);
   module.SetIntegrator(std::vector<UShort_t>(64, 100));
   module.SetT1(true);
   module.SetLTS(12345);
}

/// A fixed sequence of pseudo-random numbers (splitmix64): the same events on every machine, with about
/// as much in them for a compressor to find as detector data has.
class Noise {
public:
   /// Seed 0 gives the sequence that the figures were first measured on.
   explicit Noise(std::uint64_t seed) : fState(2015 ^ Mix(seed * 0x9E3779B97F4A7C15ULL)) {}

   std::uint64_t Next() { return Mix(fState += 0x9E3779B97F4A7C15ULL); }
   unsigned int Below(unsigned int bound) { return static_cast<unsigned int>(Next() % bound); }

private:
   static std::uint64_t Mix(std::uint64_t z)
   {
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      return z ^ (z >> 31);
   }

   std::uint64_t fState;
};

/// A raw stream in which one bin in three carries lit channels and noise, the others nothing.
void FillRawStream(Module& module, unsigned int timeBins, Noise& noise)
{
   for (unsigned int bin = 0; bin < timeBins; ++bin)
      module.AddRawSample(bin, noise.Below(3) == 0 ? noise.Next() & noise.Next() : 0);
}

/// `samples` signal samples and `traces` traces of 16 bins on a channel.
void FillReferenceChannel(Channel& channel, unsigned int samples, unsigned int traces, unsigned int timeBins,
                          Noise& noise)
{
   Signal& signal = channel.GetSignal();
   signal.SetGPS(1100000000);
   signal.SetChannel(64 - channel.GetId());
   for (unsigned int i = 0; i < samples; ++i)
      signal.AddSample(noise.Below(timeBins), 1ULL << (channel.GetId() - 1));
   std::vector<std::pair<unsigned int, Trace<char>>> times;
   for (unsigned int i = 0; i < traces; ++i) {
      Trace<char> trace(16, 3.125);
      for (unsigned int bin = 2; bin < 8; ++bin)
         trace[bin] = static_cast<char>(40 + noise.Below(88));
      trace.SetStart(2);
      trace.SetStop(8);
      times.emplace_back(noise.Below(timeBins), trace);
   }
   channel.SetTimes(times);
   channel.SetWindowsOn(samples);
}

void FillReferenceModule(Module& module, unsigned int timeBins, unsigned int channels, Noise& noise)
{
   module.SetT1(true);
   module.SetLTS(static_cast<unsigned int>(noise.Next()));
   module.SetMask(~0ULL);
   std::vector<UShort_t> integrator(64);
   for (UShort_t& value : integrator)
      value = static_cast<UShort_t>(noise.Below(4096));
   module.SetIntegrator(integrator);
   Pos position;
   position.X = 2.5;
   position.Y = -1.25;
   position.Z = -2.3;
   module.SetPosition(position);
   FillRawStream(module, timeBins, noise);
   for (ID ch = 1; ch <= channels; ++ch) {
      // 6,400 samples over 2,048 channels: three on each, a fourth on one channel in eight. And ten
      // traces per module: 320 over the event.
      const unsigned int samples = 3 + (ch % 8 == 0 ? 1 : 0);
      const unsigned int traces = ch <= 10 ? 1 : 0;
      FillReferenceChannel(*module.MakeChannel(ch), samples, traces, timeBins, noise);
   }
}

void FillCounters(Event& event, unsigned int counters, unsigned int modules, unsigned int channels,
                  unsigned int timeBins, std::uint64_t seed)
{
   Noise noise(seed);
   event.SetUTCtime(1420070400);
   for (ID c = 1; c <= counters; ++c) {
      Counter* counter = event.MakeCounter(1760 + c);
      counter->SetT3Delay(1200 + c);
      counter->SetWindow(4);
      counter->SetActiveArea(10.0);
      counter->SetReconstructedMuons(3);
      counter->SetCorrectedMuons(4);
      for (ID m = 1; m <= modules; ++m)
         FillReferenceModule(*counter->MakeModule(m), timeBins, channels, noise);
   }
   event.GetTrigger().SetOccupancyLevel(Trigger::eOcc4);
}

} // namespace

void FillReferenceEvent(Event& event, std::uint64_t seed)
{
   FillCounters(event, 8, 4, 64, 300, seed);
}

void FillSmallEvent(Event& event, std::uint64_t seed)
{
   FillCounters(event, 1, 1, 4, 32, seed);
}

void FillHugeEvent(Event& event, unsigned int megabytes)
{
   // A raw sample takes 36 bytes serialised, with its share of the channels': 27,778 time bins over the 32
   // modules make a megabyte.
   FillCounters(event, 8, 4, 64, megabytes * 27778 / 32, 0);
}

void FillEvent(Event& event, unsigned int counters, unsigned int timeBins)
{
   for (ID c = 1; c <= counters; ++c) {
      Counter* counter = event.MakeCounter(c);
      for (ID m = 1; m <= 4; ++m)
         FillModule(*counter->MakeModule(m), timeBins);
   }
   event.GetTrigger().SetOccupancyLevel(Trigger::eOcc4);
}

} // namespace bench
} // namespace md
