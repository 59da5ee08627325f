// Example analysis of columnar copies (`mdevent convert`) with ROOT's RDataFrame, the C++ twin of
// analysis.py: the same three histograms, with the same bins, written into one ROOT file.
//
//   md-rdf-analysis [-j THREADS] -o HISTOGRAMS.root COPY.root...
//
// THREADS 0 (the default) uses every core through RDataFrame's implicit multi-threading; 1 runs on one.

#include "ColumnarWriter.h"
#include "MdFile.h"
#include "MdFileName.h"
#include "MdKey.h"

#include <ROOT/RDataFrame.hxx>
#include <ROOT/RVec.hxx>
#include <TFile.h>
#include <TROOT.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Columns of the copy: counters > modules > raw samples, as nested RVecs.
template <typename T>
using PerModule = ROOT::RVec<ROOT::RVec<ROOT::RVec<T>>>;

const int kChannels = 64;

ROOT::RVec<int> HitChannels(const PerModule<std::uint64_t>& samples)
{
   ROOT::RVec<int> channels;
   for (const auto& modules : samples)
      for (const auto& perModule : modules)
         for (std::uint64_t sample : perModule)
            for (int bit = 0; sample != 0; ++bit, sample >>= 1)
               if (sample & 1)
                  channels.push_back(bit);
   return channels;
}

ROOT::RVec<double> SampleTimeBins(const PerModule<std::uint32_t>& timeBins)
{
   ROOT::RVec<double> bins;
   for (const auto& modules : timeBins)
      for (const auto& perModule : modules)
         for (std::uint32_t bin : perModule)
            bins.push_back(bin);
   return bins;
}

ROOT::RVec<double> SampleOccupancy(const PerModule<std::uint64_t>& samples)
{
   ROOT::RVec<double> lit;
   for (const auto& modules : samples)
      for (const auto& perModule : modules)
         for (std::uint64_t sample : perModule)
            lit.push_back(__builtin_popcountll(sample));
   return lit;
}

struct Options {
   unsigned int fThreads = 0;
   std::string fOutput;
   std::vector<std::string> fFiles;
};

const char* const kUsage = "usage: md-rdf-analysis [-j THREADS] -o HISTOGRAMS.root COPY.root...\n"
                           "Channel hits, muon counts per counter and a time-bin profile from columnar\n"
                           "copies (mdevent convert), with RDataFrame; THREADS 0 (default) uses every core.\n";

/// 0 when the options are usable, 2 on bad usage; -1 when only help was asked for.
int Parse(int argc, char** argv, Options& options)
{
   for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "-h" || arg == "--help") {
         std::cout << kUsage;
         return -1;
      }
      if ((arg == "-o" || arg == "-j") && i + 1 < argc) {
         const std::string value = argv[++i];
         if (arg == "-o")
            options.fOutput = value;
         else if (value.find_first_not_of("0123456789") == std::string::npos && !value.empty())
            options.fThreads = static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 10));
         else
            return 2;
      } else if (!arg.empty() && arg[0] == '-') {
         return 2;
      } else {
         options.fFiles.push_back(arg);
      }
   }
   return options.fOutput.empty() || options.fFiles.empty() ? 2 : 0;
}

/// True when one of `files` is an event file rather than its columnar copy, after a line that says
/// what to do: RDataFrame itself would only say that it finds no dataset "events" in it.
bool HoldsEventFiles(const std::vector<std::string>& files)
{
   bool found = false;
   for (const std::string& name : files) {
      const std::string path = md::LocalPath(name);
      if (path.empty() || ::access(path.c_str(), R_OK) != 0 || !md::ColumnarCopyProblem(name).empty())
         continue; // a URL, a file that RDataFrame will report, or a copy
      md::File file;
      std::string key;
      if (file.Open(name.c_str(), md::File::eRead) == md::File::eOk && file.GetKeyName(1, key) == md::File::eOk &&
          md::ParseKeyName(key).fWellFormed) {
         std::cerr << "md-rdf-analysis: " << name << ": an event file, not a columnar copy: run `mdevent convert "
                   << name << " -o COPY.root` first" << std::endl;
         found = true;
      }
   }
   return found;
}

int Analyse(const Options& options)
{
   if (HoldsEventFiles(options.fFiles))
      return 1;
   if (options.fThreads != 1)
      ROOT::EnableImplicitMT(options.fThreads);
   ROOT::RDataFrame events(md::ColumnarWriter::kNTupleName, options.fFiles);
   auto df = events.Define("hitChannels", HitChannels, {"counters.modules.rawSamples.sample"})
                .Define("sampleTimeBins", SampleTimeBins, {"counters.modules.rawSamples.timeBin"})
                .Define("sampleOccupancy", SampleOccupancy, {"counters.modules.rawSamples.sample"});
   auto count = df.Count();
   auto hits = df.Histo1D<ROOT::RVec<int>>(
      {"hitsPerChannel", "Channel hits from the raw samples;channel;hits", kChannels, 0, kChannels}, "hitChannels");
   auto muons = df.Histo1D<ROOT::RVec<std::uint32_t>>(
      {"muonsPerCounter", "Reconstructed muons per counter;muons;counters", 65, -0.5, 64.5},
      "counters.reconstructedMuons");
   auto profile = df.Profile1D<ROOT::RVec<double>, ROOT::RVec<double>>(
      {"timeBinProfile", "Channels lit per raw sample;time bin;mean lit channels", 128, 0, 1024}, "sampleTimeBins",
      "sampleOccupancy");

   std::unique_ptr<TFile> out(TFile::Open(options.fOutput.c_str(), "RECREATE"));
   if (!out || out->IsZombie()) {
      std::cerr << "md-rdf-analysis: cannot create " << options.fOutput << std::endl;
      return 1;
   }
   const bool written = out->WriteObject(hits.GetPtr(), "hitsPerChannel") > 0 &&
                        out->WriteObject(muons.GetPtr(), "muonsPerCounter") > 0 &&
                        out->WriteObject(profile.GetPtr(), "timeBinProfile") > 0;
   out->Close();
   if (!written || out->TestBit(TFile::kWriteError)) {
      std::cerr << "md-rdf-analysis: cannot write " << options.fOutput << std::endl;
      return 1;
   }
   std::cerr << *count << " events, histograms in " << options.fOutput << std::endl;
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   Options options;
   const int parsed = Parse(argc, argv, options);
   if (parsed != 0) {
      if (parsed > 0)
         std::cerr << kUsage;
      return parsed < 0 ? 0 : parsed;
   }
   try {
      return Analyse(options);
   } catch (const std::exception& error) {
      // RDataFrame reports files it cannot read, and columns it does not find, by exceptions.
      std::cerr << "md-rdf-analysis: " << error.what() << std::endl;
      return 1;
   }
}
