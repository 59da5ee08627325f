"""Reads every event of a file with the reader without ROOT (mdevent.uproot_reader) and with md::File in
C++ (compiled by ROOT), in one process, and prints how much longer the reader without ROOT takes and how
much memory it holds as it reads on.

    python3 benchmarks/python/uproot_reader.py                  # 1,000 events written by md-acquire
    python3 benchmarks/python/uproot_reader.py --events 200 --repeat 3
    python3 benchmarks/python/uproot_reader.py --file events.root --cpu 3

Run it in the project's environment (eval "$(./dev env)", with ./dev extras uproot). Without --file it
writes the events to a temporary file first. Each repetition reads the whole file once with each reader,
the order alternating from one repetition to the next; the ratio is taken within each repetition and the
median of the ratios is printed, with the median times. The process runs on one core (--cpu, by default
the last one it may use), and a first read of each kind, not counted, brings the file into the page cache.
Both readers count the events they deliver; the script fails when they disagree. The memory is that of
a process of its own that reads the file with the reader without ROOT alone, after a tenth of the
events and after all of them.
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

from mdevent import uproot_reader

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE = os.path.dirname(os.path.dirname(_HERE))


def cpp_read(build_dir):
    """md::File's read of every event, compiled, as a Python callable (name) -> events."""
    from mdevent import md  # noqa: F401 - loads ROOT, quietly, before the import below
    import ROOT

    ROOT.gErrorIgnoreLevel = ROOT.kWarning  # ACLiC's line about the library it makes
    ROOT.gSystem.SetBuildDir(build_dir, True)
    ROOT.gSystem.AddIncludePath("-I" + _SOURCE)
    # k: keep the compiled library, O: optimise, as the library itself is.
    if not ROOT.gSystem.CompileMacro(os.path.join(_HERE, "EventRead.C"), "kO"):
        sys.exit("uproot_reader: ROOT could not compile EventRead.C")
    return lambda name: int(ROOT.EventRead(name))


def resident_megabytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def python_read(name, memory=None):
    """Every event through the reader without ROOT; with `memory` (a list), (events read, resident
    megabytes) after a tenth of the events and after all of them are appended to it."""
    with uproot_reader.open(name) as files:
        tenth = max(1, files.number_of_events() // 10)
        events = 0
        for _ in files:
            events += 1
            if memory is not None and events == tenth:
                memory.append((events, resident_megabytes()))
    if memory is not None:
        memory.append((events, resident_megabytes()))
    return events


def memory_of_python_read(name):
    """What python_read holds as it reads on, measured in a process that has not loaded ROOT."""
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--memory-of", name], check=True,
                            capture_output=True, text=True)
    return json.loads(result.stdout)


def timed(read, name):
    start = time.perf_counter()
    events = read(name)
    return time.perf_counter() - start, events


def write_events(count, name):
    acquire = shutil.which("md-acquire")
    if acquire is None:
        sys.exit("uproot_reader: md-acquire is not on PATH: run in the project's environment "
                 "(eval \"$(./dev env)\")")
    subprocess.run([acquire, "--events", str(count), "--quiet", name], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--events", type=int, default=1000, help="events to write (default 1000)")
    parser.add_argument("--file", help="an event file to read instead of writing one")
    parser.add_argument("--repeat", type=int, default=5, help="repetitions (default 5)")
    parser.add_argument("--cpu", type=int, help="the core to run on (default: the last one allowed)")
    parser.add_argument("--memory-of", help=argparse.SUPPRESS)  # the process of memory_of_python_read
    options = parser.parse_args()
    if options.memory_of:
        memory = []
        python_read(options.memory_of, memory)
        print(json.dumps(memory))
        return

    cpu = options.cpu if options.cpu is not None else max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    with tempfile.TemporaryDirectory(prefix="mdevent-bench-") as scratch:
        name = options.file
        if name is None:
            name = os.path.join(scratch, "events.root")
            write_events(options.events, name)
        readers = {"C++": cpp_read(scratch), "uproot_reader": python_read}
        counts = {kind: read(name) for kind, read in readers.items()}  # the page cache, and the counts
        if counts["C++"] != counts["uproot_reader"]:
            sys.exit("uproot_reader: the readers disagree: C++ read %(C++)d events, uproot_reader "
                     "%(uproot_reader)d" % counts)
        seconds = {kind: [] for kind in readers}
        for repetition in range(options.repeat):
            order = list(readers) if repetition % 2 == 0 else list(reversed(readers))
            for kind in order:
                seconds[kind].append(timed(readers[kind], name)[0])
        memory = memory_of_python_read(name)

    events = counts["C++"]
    ratios = [python / cpp for python, cpp in zip(seconds["uproot_reader"], seconds["C++"])]
    print("%d events, core %d, %d repetitions" % (events, cpu, options.repeat))
    for kind in readers:
        median = statistics.median(seconds[kind])
        print("%-14s %.3f s, %.2f ms per event (median)" % (kind, median, 1000 * median / events))
    print("uproot_reader / C++ = %.2f (median of the ratios of each repetition; from %.2f to %.2f)"
          % (statistics.median(ratios), min(ratios), max(ratios)))
    print("uproot_reader memory: %.0f MB after %d events, %.0f MB after %d" % (memory[0][1], memory[0][0],
                                                                              memory[1][1], memory[1][0]))


if __name__ == "__main__":
    main()
