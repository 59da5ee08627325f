#!/usr/bin/env python3
"""Throughput of the RDataFrame example analysis (examples/rdataframe/analysis.py) on the same columnar
copies: one thread, implicit multi-threading, and a Dask cluster of worker processes on this machine.

    PYTHONPATH=python LD_LIBRARY_PATH=build/lib .venv/bin/python benchmarks/rdf_throughput.py \\
        --bin-dir build/bin --files 8 --events 2000 --workers 4

Each kind of run takes a fresh process (implicit multi-threading cannot be switched off once on) and
runs the analysis twice: the first time includes RDataFrame's just-in-time compilation and, on the new
Dask cluster, each worker's first import of ROOT; the second shows a warm process or cluster. Neither
includes ROOT's start-up in the measuring process nor the start of the cluster. Prints events per second
and the ratios to the single-thread run.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "examples", "rdataframe"))


def timed_run(files, mode, threads, scheduler, partitions):
    """Two runs of the analysis in this process; prints the events and the seconds of each as JSON.

    The first run pays for the start: RDataFrame's just-in-time compilation and, on a fresh Dask
    cluster, each worker's first import of ROOT. The second shows the throughput of a warm process or
    cluster, as a long analysis or an existing cluster sees it.
    """
    import analysis

    executor = None
    if mode == "dask":
        executor = analysis.dask_client(scheduler)
    runs = []
    for _ in range(2):
        df = analysis.make_dataframe(files, threads, executor, partitions)
        count = df.Count()
        histograms = analysis.book(df)
        start = time.perf_counter()
        events = count.GetValue()
        for histogram in histograms:
            histogram.GetValue()
        runs.append({"events": events, "seconds": time.perf_counter() - start})
    if executor is not None:
        executor.close()
    print("\n" + json.dumps(runs))


def measure(args, files, mode, threads, scheduler=None):
    command = [sys.executable, os.path.abspath(__file__), "--run", mode, "--threads", str(threads),
               "--partitions", str(args.workers)] + (["--scheduler", scheduler] if scheduler else []) + files
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(result.stdout.strip().splitlines()[-1])


def make_copies(args, folder):
    from mdevent import columns

    copies = []
    for i in range(args.files):
        events = os.path.join(folder, "events%d.root" % i)
        subprocess.run([os.path.join(args.bin_dir, "md-acquire"), "--events", str(args.events), "--seed",
                        str(i + 1), events], check=True, stdout=subprocess.DEVNULL)
        copy = os.path.join(folder, "copy%d.root" % i)
        if columns.convert([events], copy) != 0:
            sys.exit("cannot convert " + events)
        copies.append(copy)
        print("made %d of %d copies" % (i + 1, args.files), file=sys.stderr)
    return copies


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default="build/bin", help="folder of md-acquire")
    parser.add_argument("--files", type=int, default=8, help="columnar copies to make and read")
    parser.add_argument("--events", type=int, default=2000, help="events per copy")
    parser.add_argument("--workers", type=int, default=4, help="Dask worker processes, and the threads of the "
                                                                "multi-threaded run")
    parser.add_argument("--run", choices=["local", "dask"], help=argparse.SUPPRESS)
    parser.add_argument("--threads", type=int, default=1, help=argparse.SUPPRESS)
    parser.add_argument("--partitions", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--scheduler", help=argparse.SUPPRESS)
    parser.add_argument("copies", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.run:
        return timed_run(args.copies, args.run, args.threads, args.scheduler, args.partitions)

    from dask.distributed import LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        copies = make_copies(args, folder)
        results = {}
        results["local, 1 thread"] = measure(args, copies, "local", 1)
        results["local, %d threads" % args.workers] = measure(args, copies, "local", args.workers)
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address="127.0.0.1:0") as cluster:
            results["Dask, %d workers" % args.workers] = measure(args, copies, "dask", 1, cluster.scheduler_address)
    print("%-20s %14s %8s %14s %8s" % ("run", "first events/s", "ratio", "warm events/s", "ratio"))
    bases = [runs[i]["events"] / runs[i]["seconds"] for runs in [results["local, 1 thread"]] for i in (0, 1)]
    for name, runs in results.items():
        rates = [run["events"] / run["seconds"] for run in runs]
        print("%-20s %14.0f %8.2f %14.0f %8.2f" % (name, rates[0], rates[0] / bases[0], rates[1], rates[1] / bases[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
