#!/usr/bin/env python3
"""Throughput of the example analysis on a Dask cluster of 1, 2, 4 and 8 worker processes on this machine:
over the event files themselves (mdevent.distributed, examples/cluster) and over their columnar copies
(distributed RDataFrame, examples/rdataframe), first run and warm; and the cost of a task on the cluster,
measured with many small files.

    eval "$(./dev env)"
    python3 benchmarks/cluster_throughput.py --files 32 --events 100 --repetitions 3

The files hold reference-sized events (benchmarks/SyntheticEvent.h: 8 counters of 4 modules, 300 raw time
bins each), one task per file. Every measurement runs in a process of its own that starts a new cluster
(the client and the scheduler pinned to the first of --cores, each worker to a core of its own after it),
then runs the analysis twice: first (each worker's first import of ROOT, its loading of the analysis
library or its compilation of the RDataFrame code, then the work) and warm (the same again on the same
cluster). Neither includes the start of the cluster. The variants take turns within each repetition, and
each ratio to one worker is taken within a repetition; the table gives the medians over repetitions.

Many small files: --small-files files of one small event each, a task per file, on the largest cluster,
warm. A task's cost on the cluster is the run's time times the workers over the tasks; against the same
files analysed in the measuring process, the difference is what the scheduler, the transfers and the
merging add to each task.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT_DIR, "examples", "rdataframe"))

WRITER = """
#include "%s/SyntheticEvent.cc"
#include "MdFile.h"

namespace mdbench {
int Write(const char* path, unsigned int events, bool small)
{
   md::File out(path, md::File::eRecreate);
   for (unsigned int i = 0; i < events; ++i) {
      md::Event event;
      // Events of their own seeds: the same shape and sizes, different samples.
      if (small)
         md::bench::FillSmallEvent(event, i + 1);
      else
         md::bench::FillReferenceEvent(event, i + 1);
      if (out.Write(event) != md::File::eOk)
         return 1;
   }
   return out.Close();
}
} // namespace mdbench
""" % HERE


def pin(cores):
    """Every thread of this process (the worker's task threads among them) on `cores`, and the threads it
    starts from now on."""
    for thread in os.listdir("/proc/self/task"):
        os.sched_setaffinity(int(thread), set(cores))


def start_cluster(workers, cores):
    """A cluster of `workers` single-threaded processes, each pinned to a core of its own."""
    from dask.distributed import Client, LocalCluster

    pin(cores[:1])
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address="127.0.0.1:0")
    client = Client(cluster)
    client.wait_for_workers(workers)
    names = sorted(client.scheduler_info()["workers"])
    for name, core in zip(names, cores[1:]):
        client.run(pin, [core], workers=[name])
    return cluster, client


def native_run(files, client, library):
    from mdevent import distributed

    analysis = distributed.Analysis("ChannelActivity", library=library)
    distributed.analyse([], analysis)  # the client's own start: ROOT and the library loaded here
    start = time.perf_counter()
    result = distributed.analyse(files, analysis, client)
    seconds = time.perf_counter() - start
    if result.failures:
        sys.exit("analysis failed: %s" % result.failures[0])
    return {"events": result.events, "seconds": seconds}


def rdf_run(copies, client):
    import analysis

    df = analysis.make_dataframe(copies, 1, client, len(copies))
    count = df.Count()
    histograms = analysis.book(df)
    start = time.perf_counter()
    events = count.GetValue()
    for histogram in histograms:
        histogram.GetValue()
    return {"events": events, "seconds": time.perf_counter() - start}


def timed(args):
    """One measurement in this process: a new cluster, then two runs; prints them as JSON."""
    cores = [int(c) for c in args.core_list.split(",")]
    cluster, client = start_cluster(args.workers, cores)
    runs = []
    try:
        for _ in range(2):
            if args.run == "native":
                runs.append(native_run(args.inputs, client, args.library))
            else:
                runs.append(rdf_run(args.inputs, client))
    finally:
        client.close()
        cluster.close()
    print("\n" + json.dumps(runs))


def measure(args, kind, workers, inputs):
    cores = parse_cores(args.cores)
    if len(cores) < workers + 1:
        sys.exit("--cores %s has too few cores for %d workers and the client" % (args.cores, workers))
    command = [sys.executable, os.path.abspath(__file__), "--run", kind, "--workers", str(workers), "--core-list",
               ",".join(str(c) for c in cores[:workers + 1]), "--library", args.library] + inputs
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(result.stdout.strip().splitlines()[-1])


def parse_cores(text):
    cores = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        cores.extend(range(int(low), int(high or low) + 1))
    return cores


def make_files(folder, count, events, small):
    """`count` copies of one file of `events` events: reading each costs the same."""
    import ROOT
    import mdevent._analysis  # noqa: F401 - the library, for the writer

    if not hasattr(ROOT, "mdbench") and not ROOT.gInterpreter.Declare(WRITER):
        sys.exit("cannot compile the writer of the benchmark's events")
    first = os.path.join(folder, "%s0.root" % ("small" if small else "events"))
    if ROOT.mdbench.Write(first, events, small) != 0:
        sys.exit("cannot write " + first)
    files = [first]
    for i in range(1, count):
        files.append(os.path.join(folder, "%s%d.root" % ("small" if small else "events", i)))
        shutil.copyfile(first, files[-1])
    return files


def make_copies(files, folder, workers):
    from dask.distributed import Client, LocalCluster

    from mdevent import distributed

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as client:
        made = distributed.convert(files, folder, client)
    if made.failures:
        sys.exit("cannot convert: %s" % made.failures[0])
    return [copy.output for copy in made.copies]


def per_task_cost(args, folder):
    """Seconds a task costs on the largest cluster, warm, against analysing its file in this process."""
    from mdevent import distributed

    files = make_files(folder, args.small_files, 1, True)
    analysis = distributed.Analysis("ChannelActivity", library=args.library)
    distributed.analyse(files[:2], analysis)  # loads the library here
    start = time.perf_counter()
    distributed.analyse(files, analysis)
    local = (time.perf_counter() - start) / len(files)
    workers = max(args.worker_counts)
    runs = measure(args, "native", workers, files)
    cluster = runs[1]["seconds"] * workers / len(files)
    return local, cluster, workers


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=32, help="event files (one task each)")
    parser.add_argument("--events", type=int, default=100, help="reference-sized events per file")
    parser.add_argument("--repetitions", type=int, default=3, help="repetitions of every variant")
    parser.add_argument("--worker-counts", type=lambda text: [int(n) for n in text.split(",")], default=[1, 2, 4, 8],
                        help="cluster sizes, the first the base of the ratios (default 1,2,4,8)")
    parser.add_argument("--cores", default="0-8", help="cores to pin to: the client, then one per worker")
    parser.add_argument("--small-files", type=int, default=400, help="files of one small event, for a task's cost")
    parser.add_argument("--library", default=os.path.join(ROOT_DIR, "build", "lib", "libChannelActivity.so"),
                        help="the example analysis's library")
    parser.add_argument("--run", choices=["native", "rdf"], help=argparse.SUPPRESS)
    parser.add_argument("--workers", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--core-list", help=argparse.SUPPRESS)
    parser.add_argument("inputs", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.run:
        return timed(args)
    if not os.path.isfile(args.library):
        sys.exit("no library %s: build the project first (./dev build)" % args.library)

    with tempfile.TemporaryDirectory() as folder:
        files = make_files(folder, args.files, args.events, False)
        copies = make_copies(files, os.path.join(folder, "copies"), max(args.worker_counts))
        print("%d files of %d reference-sized events, and their columnar copies" % (args.files, args.events),
              file=sys.stderr)
        seconds = {}  # (kind, workers) -> [[first, warm] per repetition]
        for repetition in range(args.repetitions):
            for workers in args.worker_counts:
                for kind, inputs in (("native", files), ("rdf", copies)):
                    runs = measure(args, kind, workers, inputs)
                    seconds.setdefault((kind, workers), []).append([run["seconds"] for run in runs])
                    print("repetition %d: %s, %d workers: %.2f s first, %.2f s warm"
                          % (repetition + 1, kind, workers, runs[0]["seconds"], runs[1]["seconds"]), file=sys.stderr)
        events = args.files * args.events
        base = args.worker_counts[0]
        print("%-28s %9s %9s %12s %12s" % ("run", "first s", "warm s", "first ratio", "warm ratio"))
        for kind, name in (("native", "event files, mdevent.distributed"), ("rdf", "columnar copies, RDataFrame")):
            for workers in args.worker_counts:
                runs, bases = seconds[(kind, workers)], seconds[(kind, base)]
                ratios = [[b[i] / r[i] for i in (0, 1)] for r, b in zip(runs, bases)]
                print("%-28s %9.2f %9.2f %12.2f %12.2f" % (
                    "%s, %d workers" % (kind, workers), statistics.median(r[0] for r in runs),
                    statistics.median(r[1] for r in runs), statistics.median(r[0] for r in ratios),
                    statistics.median(r[1] for r in ratios)))
            print("  (%s: %d events, %d tasks)" % (name, events, args.files))
        local, cluster, workers = per_task_cost(args, folder)
        print("a task of one small event: %.1f ms on %d workers (run time x workers / tasks), %.1f ms in one "
              "process; the cluster adds %.1f ms a task" % (cluster * 1e3, workers, local * 1e3, (cluster - local) * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
