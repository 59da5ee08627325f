#!/usr/bin/env python3
"""Example analysis of columnar copies (`mdevent convert`) with ROOT's RDataFrame, on this machine or on a
Dask or Spark cluster through ROOT's distributed RDataFrame.

Three results, written as histograms into one ROOT file:
  hitsPerChannel   how often each channel (0 to 63) fired: the set bits of every module's raw samples
  muonsPerCounter  the reconstructed muon count of every counter of every event
  timeBinProfile   mean number of channels lit per raw sample, against its time bin

Runs:
  analysis.py COPY.root... -o histograms.root                 all cores of this machine (implicit MT)
  analysis.py COPY.root... -o histograms.root -j 1            one thread
  analysis.py COPY.root... -o histograms.root --dask-workers 4           a Dask cluster made here
  analysis.py COPY.root... -o histograms.root --dask tcp://HOST:8786     an existing Dask cluster
  analysis.py COPY.root... -o histograms.root --spark spark://HOST:7077  an existing Spark cluster

The analysis reads only the copy's columns of plain numbers, so workers need ROOT and nothing of this
project. On a cluster every worker must reach the files: give paths on shared storage or XRootD URLs
(root://server//path/copy.root).
"""

import argparse
import sys
import warnings

# PyPI's ROOT wheels announce their alpha stage on every import of ROOT; it says nothing about this analysis.
warnings.filterwarnings("ignore", message=r"\s*This distribution of ROOT is in alpha stage", category=UserWarning)

# Bins shared by the local and the distributed runs, and by the C++ version of this analysis.
CHANNELS = 64
MUON_BINS = (65, -0.5, 64.5)
TIME_BINS = (128, 0.0, 1024.0)

# The columns are nested vectors: counters > modules > raw samples. The functions over them are C++ that ROOT
# compiles once per process: here, and on a cluster once per worker, on its first task (declared through
# distributed RDataFrame's DistributeCppCode, which every later task finds compiled already); the
# expressions of the Defines only call them. So no code has to be built for the workers beforehand.
CODE = """
#include <ROOT/RVec.hxx>
#include <cstdint>

namespace mdrdf {

template <typename T>
using PerModule = ROOT::RVec<ROOT::RVec<ROOT::RVec<T>>>;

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

} // namespace mdrdf
"""
HIT_CHANNELS = "mdrdf::HitChannels(counters.modules.rawSamples.sample)"
SAMPLE_TIME_BINS = "mdrdf::SampleTimeBins(counters.modules.rawSamples.timeBin)"
SAMPLE_OCCUPANCY = "mdrdf::SampleOccupancy(counters.modules.rawSamples.sample)"


def book(df):
    """Books the three histograms on an RDataFrame (local or distributed) of the copy; returns their
    result handles, which run the event loop once, all together, when the first is read."""
    df = (df.Define("hitChannels", HIT_CHANNELS)
            .Define("sampleTimeBins", SAMPLE_TIME_BINS)
            .Define("sampleOccupancy", SAMPLE_OCCUPANCY))
    return [
        df.Histo1D(("hitsPerChannel", "Channel hits from the raw samples;channel;hits", CHANNELS, 0, CHANNELS),
                   "hitChannels"),
        df.Histo1D(("muonsPerCounter", "Reconstructed muons per counter;muons;counters") + MUON_BINS,
                   "counters.reconstructedMuons"),
        df.Profile1D(("timeBinProfile", "Channels lit per raw sample;time bin;mean lit channels") + TIME_BINS,
                     "sampleTimeBins", "sampleOccupancy"),
    ]


def make_dataframe(files, threads=0, executor=None, partitions=None):
    """An RDataFrame over the copies: local (with `threads` threads; 0 all cores, 1 none) or, with a Dask
    client or a Spark context as `executor`, distributed over the cluster in `partitions` tasks."""
    import ROOT

    declare(distributed=executor is not None)
    if executor is not None:
        options = {"executor": executor}
        if partitions:
            options["npartitions"] = partitions
        return ROOT.RDataFrame("events", list(files), **options)
    if threads != 1:
        ROOT.EnableImplicitMT(threads)
    return ROOT.RDataFrame("events", list(files))


def declare(distributed=False):
    """Compiles CODE in this process, and registers it with distributed RDataFrame for every worker."""
    import ROOT

    if distributed:
        ROOT.RDF.Distributed.DistributeCppCode(CODE)  # declares it here too
        show_progress_on_terminal_only()
    elif not hasattr(ROOT, "mdrdf"):
        if not ROOT.gInterpreter.Declare(CODE):
            raise RuntimeError("the analysis's functions do not compile")


def show_progress_on_terminal_only():
    """Distributed RDataFrame on Dask draws Dask's progress bar on standard output, into pipes and logs as
    well: with the mdevent package at hand, it goes to standard error, and only when that is a terminal."""
    try:
        from mdevent import progress
    except ImportError:  # this script without the package: ROOT's own bar
        return
    progress.route_rdataframe_progress()


def write(histograms, output):
    """Writes the results into a new ROOT file `output`."""
    import ROOT

    out = ROOT.TFile.Open(output, "RECREATE")
    if not out or out.IsZombie():
        raise OSError("cannot create " + output)
    for histogram in histograms:
        value = histogram.GetValue()
        out.WriteObject(value, value.GetName())
    out.Close()


def run(files, output, threads=0, executor=None, partitions=None):
    """The whole analysis: books, runs and writes. Returns the number of events processed."""
    df = make_dataframe(files, threads, executor, partitions)
    count = df.Count()
    histograms = book(df)
    write(histograms, output)
    return count.GetValue()


def dask_client(scheduler=None, workers=None):
    """A Dask client for an existing scheduler, or for a cluster of `workers` processes made on this
    machine (loopback only)."""
    from dask.distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler)
    # The scheduler's web server on a free loopback port: Dask's own, 8787, may be another cluster's.
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address="127.0.0.1:0")
    return Client(cluster)


def spark_context(master):
    from pyspark import SparkConf, SparkContext

    return SparkContext(conf=SparkConf().setAppName("mdevent-analysis").setMaster(master))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Channel hits, muon counts and a time-bin profile from "
                                                 "columnar copies of event files, with RDataFrame.")
    parser.add_argument("files", nargs="+", metavar="COPY", help="columnar copies (mdevent convert)")
    parser.add_argument("-o", "--output", required=True, help="ROOT file for the histograms")
    parser.add_argument("-j", "--threads", type=int, default=0, help="threads on this machine (0 all cores)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--dask", metavar="SCHEDULER", help="address of a Dask scheduler to run on")
    where.add_argument("--dask-workers", type=int, metavar="N", help="run on a Dask cluster of N local processes")
    where.add_argument("--spark", metavar="MASTER", help="Spark master to run on")
    parser.add_argument("--partitions", type=int, help="tasks to split a distributed run into")
    args = parser.parse_args(argv)

    executor = None
    if args.dask or args.dask_workers:
        executor = dask_client(args.dask, args.dask_workers)
    elif args.spark:
        executor = spark_context(args.spark)
    try:
        events = run(args.files, args.output, args.threads, executor, args.partitions)
    finally:
        if executor is not None and hasattr(executor, "close"):
            executor.close()
    print("%d events, histograms in %s" % (events, args.output), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
