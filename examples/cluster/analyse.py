#!/usr/bin/env python3
"""The example analysis of examples/rdataframe on the event files themselves, no conversion first: the same
three histograms (ChannelActivity.cc), on this machine or on a Dask cluster; and the conversion of the
files into columnar copies on the same cluster.

Runs:
  analyse.py FILE.root... -o histograms.root                          in this process
  analyse.py FILE.root... -o histograms.root --dask-workers 4         a Dask cluster made here
  analyse.py FILE.root... -o histograms.root --dask tcp://HOST:8786   an existing Dask cluster
  analyse.py FILE.root... -o histograms.root --library libChannelActivity.so --dask ...
  analyse.py FILE.root... --convert COPIES/ --dask tcp://HOST:8786    columnar copies, one per file

Without --library each worker compiles ChannelActivity.cc (beside this script) once, with ROOT's
interpreter; with it, each worker loads the library (built with CMakeLists.txt beside this script, or by
the project's build as build/lib/libChannelActivity.so), which Dask sends to them. Every worker needs the
mdevent package and ROOT, and must reach the files: paths on shared storage, or root:// URLs.

What could not be read is listed on standard error and the rest is analysed (exit status 1).
"""

import argparse
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent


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


def analysis(library=None):
    from mdevent import distributed

    if library:
        return distributed.Analysis("ChannelActivity", library=library)
    return distributed.Analysis("ChannelActivity", code=(HERE / "ChannelActivity.cc").read_text())


def report(failures):
    for failure in failures:
        print("analyse.py: %s" % failure, file=sys.stderr)
    return 1 if failures else 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Channel hits, muon counts and a time-bin profile from event "
                                                 "files, in compiled C++, here or on a Dask cluster.")
    parser.add_argument("files", nargs="+", metavar="FILE", help="event files (paths or root:// URLs)")
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("-o", "--output", help="ROOT file for the histograms")
    what.add_argument("--convert", metavar="FOLDER", help="write a columnar copy of each file (or range) there")
    parser.add_argument("--library", help="the analysis as a shared library, instead of ChannelActivity.cc")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--dask", metavar="SCHEDULER", help="address of a Dask scheduler to run on")
    where.add_argument("--dask-workers", type=int, metavar="N", help="run on a Dask cluster of N local processes")
    parser.add_argument("--events-per-task", type=int, metavar="N",
                        help="split each file into tasks of N events (default: a task per file)")
    parser.add_argument("-f", "--force", action="store_true", help="with --convert, replace existing copies")
    args = parser.parse_args(argv)
    if args.library and not os.path.isfile(args.library):
        parser.error("no library %s" % args.library)
    # Found out now, not after the run.
    if args.output and "://" not in args.output and not os.path.isdir(os.path.dirname(os.path.abspath(args.output))):
        parser.error("no folder for %s" % args.output)

    client = dask_client(args.dask, args.dask_workers) if args.dask or args.dask_workers else None
    try:
        return run(args, client)
    except (OSError, RuntimeError, ValueError) as error:  # an analysis that does not load, an output folder
        print("analyse.py: %s" % error, file=sys.stderr)
        return 1
    finally:
        if client is not None:
            cluster = client.cluster
            client.close()
            if cluster is not None and args.dask_workers:
                cluster.close()


def run(args, client):
    from mdevent import distributed

    if args.convert:
        made = distributed.convert(args.files, args.convert, client, args.events_per_task, force=args.force)
        events = sum(copy.events for copy in made.copies)
        print("%d events in %d copies in %s" % (events, len(made.copies), args.convert), file=sys.stderr)
        return report(made.failures)
    result = distributed.analyse(args.files, analysis(args.library), client, args.events_per_task)
    result.write(args.output)
    print("%d events, histograms in %s" % (result.events, args.output), file=sys.stderr)
    return report(result.failures)


if __name__ == "__main__":
    sys.exit(main())
