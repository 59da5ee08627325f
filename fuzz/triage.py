#!/usr/bin/env python3
"""Sorts the inputs that a fuzz run kept: those that stop inside ROOT's decoding of an event's object
data, and the others, which are the library's to mend.

    fuzz/triage.py PROGRAM ARTIFACTS_DIR

ROOT trusts the counts and references it reads in object data, and data stored without compression
(events of 256 bytes or less, or compression 0) carries no checksum that would stop a changed byte first
(README, Reliability). An input whose crash report shows only ROOT's frames above the library's call of
TKey::ReadObj is that case. Every other crash, wherever it happens, counts against the library.
Timeouts and memory limits are listed as found: on a slow machine they need not be the input's.

Exit status: 0 when every crash is inside ROOT's decoding of object data, 1 otherwise.
"""

import os
import re
import subprocess
import sys

FRAME = re.compile(r"^\s*#\d+\s+0x[0-9a-f]+\s+in\s+(.+?)\s+(\(?/\S+)", re.M)
ROOT_LIBRARY = re.compile(r"/ROOT/lib/lib\w+\.so")
NOT_THE_CODE = re.compile(r"^(__asan|__interceptor|___interceptor|__sanitizer|__ubsan|memcpy|memmove|__memcpy)")


def frames(report):
    """(function, where) of the first stack in `report`."""
    start = report.find("==ERROR:")
    if start < 0:
        start = report.find("ERROR:")
    return [(m.group(1), m.group(2)) for m in FRAME.finditer(report[start:] if start >= 0 else report)]


def inside_object_decoding(report):
    """Whether the crash stops in ROOT's frames below the library's TKey::ReadObj of an event."""
    stack = frames(report)
    for index, (function, where) in enumerate(stack):
        if NOT_THE_CODE.match(function):
            continue
        if ROOT_LIBRARY.search(where):
            if function.startswith("TKey::ReadObj"):
                return index + 1 < len(stack) and "ReadEvent" in stack[index + 1][0]
            continue
        return False
    return False


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    program, folder = argv[1], argv[2]
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    decoding, others, limits = [], [], []
    for name in names:
        path = os.path.join(folder, name)
        if not name.startswith("crash-"):
            limits.append(path)
            continue
        run = subprocess.run([program, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        report = run.stderr.decode("utf-8", "replace")
        (decoding if run.returncode != 0 and inside_object_decoding(report) else others).append(path)
    for path in decoding:
        print(f"inside ROOT's decoding of object data: {path}")
    for path in limits:
        print(f"time or memory limit: {path}")
    for path in others:
        print(f"crash: {path}")
    return 1 if others else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
