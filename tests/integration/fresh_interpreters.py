"""Python snippets, each run as the whole program of an interpreter that has just loaded the package.

    results = fresh_interpreters.run(["print(len(mdevent.open('a.root')))", ...])
    results[0].returncode, results[0].stdout, results[0].stderr

Starting an interpreter and loading ROOT takes a second or two (much more under the sanitizers), so a
server started afresh for each call does it once: it imports mdevent and loads the library, and then
forks one process per snippet. Each process starts in the state of an interpreter that has run
``import mdevent; from mdevent import md`` and nothing else, runs its snippet as its main program and
ends as an interpreter ends, through Python's and ROOT's shutdown: a crash anywhere, at the end
included, is its exit status, and ends nothing else. The server forks only while it runs on one thread
(numpy's thread pool is held to one thread), so that no lock is held across a fork.
"""

import json
import os
import subprocess
import sys
import tempfile
from collections import namedtuple

Result = namedtuple("Result", "returncode stdout stderr")

_SERVER = r"""
import json, os, signal, sys, time, traceback
import mdevent
from mdevent import md

md.Event  # loads ROOT and the library, and pythonizes the classes
# A crash ends the process at once with its signal, as without ROOT: ROOT's handler would write a stack
# trace through gdb first, which takes minutes under the sanitizers.
mdevent._library.ROOT.gSystem.ResetSignals()
snippets, folder, parallel, limit = json.load(sys.stdin), sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
threads = len(os.listdir("/proc/self/task"))
if threads != 1:
    sys.exit("fresh_interpreters: the server runs %d threads; a fork would copy their locks" % threads)

running, statuses, code = {}, [None] * len(snippets), None


def reap():
    # Collects the processes that ended, and kills those that ran past the time limit; returns at once.
    while running:
        pid, status = os.waitpid(-1, os.WNOHANG)
        if pid == 0:
            break
        statuses[running.pop(pid)[0]] = os.waitstatus_to_exitcode(status)
    for pid, (index, started) in running.items():
        if time.monotonic() - started > limit:
            os.kill(pid, signal.SIGKILL)
    time.sleep(0.02)


for index, snippet in enumerate(snippets):
    while len(running) >= parallel:
        reap()
    pid = os.fork()
    if pid == 0:
        for fd, name in ((1, "out"), (2, "err")):
            target = os.open(os.path.join(folder, "%d.%s" % (index, name)), os.O_WRONLY | os.O_CREAT, 0o600)
            os.dup2(target, fd)
            os.close(target)
        sys.stdout, sys.stderr = open(1, "w", closefd=False), open(2, "w", closefd=False)
        code = snippet
        break
    running[pid] = (index, time.monotonic())

if code is None:
    while running:
        reap()
    json.dump(statuses, open(os.path.join(folder, "statuses"), "w"))
else:
    # The snippet is this process's main program, in a namespace of its own; the interpreter's shutdown
    # follows, as after any program.
    del snippets, running, statuses
    program = {"__name__": "__main__", "mdevent": mdevent, "md": md}
    try:
        exec(compile(code, "<snippet>", "exec"), program)
    except SystemExit:
        raise
    except BaseException:
        traceback.print_exc()
        sys.exit(1)
"""


def run(snippets, parallel=None, limit=120):
    """Runs each snippet in a process of its own (see above), a few at a time; returns their Results in
    the order of the snippets. A snippet that runs longer than `limit` seconds is killed (-9)."""
    parallel = parallel or min(4, os.cpu_count() or 1)
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    with tempfile.TemporaryDirectory(prefix="mdevent-fresh-") as folder:
        server = subprocess.run([sys.executable, "-c", _SERVER, folder, str(parallel), str(limit)], input=json.dumps(snippets),
                                capture_output=True, text=True, env=environment, timeout=limit * len(snippets) + 300)
        if server.returncode != 0:
            raise RuntimeError("the server of fresh interpreters failed (%d):\n%s"
                               % (server.returncode, server.stderr[-4000:]))
        with open(os.path.join(folder, "statuses")) as f:
            statuses = json.load(f)
        results = []
        for index, status in enumerate(statuses):
            output = []
            for name in ("out", "err"):
                with open(os.path.join(folder, "%d.%s" % (index, name)), errors="replace") as f:
                    output.append(f.read())
            results.append(Result(status, *output))
        return results
