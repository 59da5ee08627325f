// The example analysis of examples/rdataframe, run on the event files themselves: the same three results,
// with the same names and bins, so that a run over the files and an RDataFrame run over their columnar
// copies give the same histograms.
//
//   hitsPerChannel   how often each channel (0 to 63) fired: the set bits of every module's raw samples
//   muonsPerCounter  the reconstructed muon count of every counter of every event
//   timeBinProfile   mean number of channels lit per raw sample, against its time bin
//
// Built into a library of its own (CMakeLists.txt beside it), or handed to ROOT's interpreter as it
// stands: analyse.py does either, on this machine or on a Dask cluster.

#include "EventAnalysis.h"
#include "MdCommon/CommonMdEvent.h"

#include <TH1D.h>
#include <TProfile.h>

#include <cstdint>

class ChannelActivity : public md::EventAnalysis {
public:
   void Begin(md::AnalysisResults& results) override
   {
      fHits = &results.MakeHisto1D("hitsPerChannel", "Channel hits from the raw samples;channel;hits", kChannels, 0,
                                   kChannels);
      fMuons =
         &results.MakeHisto1D("muonsPerCounter", "Reconstructed muons per counter;muons;counters", 65, -0.5, 64.5);
      fProfile = &results.MakeProfile1D("timeBinProfile", "Channels lit per raw sample;time bin;mean lit channels", 128,
                                        0, 1024);
   }

   void Analyse(md::Event& event, const md::EventPlace&) override
   {
      for (md::Counter* counter : event) {
         fMuons->Fill(counter->GetReconstructedMuons());
         for (const md::Module* module : *counter)
            for (auto it = module->RawSignalBegin(); it != module->RawSignalEnd(); ++it)
               FillSample(**it);
      }
   }

private:
   static const int kChannels = 64;

   void FillSample(const md::RawSample& raw)
   {
      std::uint64_t sample = raw.GetSample();
      fProfile->Fill(raw.GetTimeBin(), __builtin_popcountll(sample));
      for (int bit = 0; sample != 0; ++bit, sample >>= 1)
         if (sample & 1)
            fHits->Fill(bit);
   }

   TH1D* fHits = nullptr;
   TH1D* fMuons = nullptr;
   TProfile* fProfile = nullptr;
};

MD_REGISTER_ANALYSIS(ChannelActivity)
