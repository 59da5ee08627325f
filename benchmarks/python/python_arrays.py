"""Reads the raw samples of every event of a file from Python (mdevent.raw_sample_array) and in C++ (the
same walk, compiled by ROOT), in one process, and prints how much longer Python takes.

    python3 benchmarks/python/python_arrays.py                 # 100,000 events written by md-acquire
    python3 benchmarks/python/python_arrays.py --events 2000
    python3 benchmarks/python/python_arrays.py --file events.root

Run it in the project's environment (eval "$(./dev env)"). Without --file it writes the events to a
temporary file first (100,000 events: 2.6 GB and some minutes). Each walk runs --repeat times, the first
C++ walk also bringing the file into the page cache, and the best time of each counts. Both walks add
up every sample; the script fails when they disagree.
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

import mdevent
from mdevent import md  # noqa: F401 - loads ROOT, quietly, before the import below

import ROOT

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE = os.path.dirname(os.path.dirname(_HERE))


def cpp_walk(build_dir):
    """The compiled C++ walk, as a Python callable (name) -> (sum, samples)."""
    ROOT.gSystem.SetBuildDir(build_dir, True)
    ROOT.gSystem.AddIncludePath("-I" + _SOURCE)
    # k: keep the compiled library, O: optimise, as the library itself is.
    if not ROOT.gSystem.CompileMacro(os.path.join(_HERE, "RawSampleWalk.C"), "kO"):
        sys.exit("python_arrays: ROOT could not compile RawSampleWalk.C")

    def walk(name):
        samples = ctypes.c_ulonglong(0)
        total = ROOT.RawSampleWalk(name, samples)
        return int(total), samples.value

    return walk


def python_walk(name):
    total = 0
    count = 0
    with mdevent.open(name) as events:
        for event in events:
            for counter in event:
                for module in counter:
                    samples = mdevent.raw_sample_array(module)["sample"]
                    total += int(samples.sum())  # numpy adds uint64 modulo 2^64, as C++ does
                    count += len(samples)
    return total % 2**64, count


def best_time(walk, name, repeat):
    best, result = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        result = walk(name)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def write_events(count, name):
    acquire = shutil.which("md-acquire")
    if acquire is None:
        sys.exit("python_arrays: md-acquire is not on PATH: run in the project's environment "
                 "(eval \"$(./dev env)\")")
    subprocess.run([acquire, "--events", str(count), name], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--events", type=int, default=100000, help="events to write (default 100000)")
    parser.add_argument("--file", help="an event file to read instead of writing one")
    parser.add_argument("--repeat", type=int, default=2, help="walks of each kind (default 2)")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="mdevent-bench-") as scratch:
        name = options.file
        if name is None:
            name = os.path.join(scratch, "events.root")
            write_events(options.events, name)
        walk = cpp_walk(scratch)
        cpp_seconds, cpp_result = best_time(walk, name, options.repeat)
        py_seconds, py_result = best_time(python_walk, name, options.repeat)
        events = len(mdevent.open(name))

    if cpp_result != py_result:
        sys.exit("python_arrays: the walks disagree: C++ saw (sum, samples) %s, Python %s" % (cpp_result, py_result))
    print("%d events, %d raw samples" % (events, cpp_result[1]))
    print("C++ walk %.3f s, Python walk %.3f s (best of %d)" % (cpp_seconds, py_seconds, options.repeat))
    print("Python / C++ = %.2f" % (py_seconds / cpp_seconds))


if __name__ == "__main__":
    main()
