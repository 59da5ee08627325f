"""Progress bars of the package's long loops: on a terminal after a second, nowhere else."""

import concurrent.futures
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import unittest

import mdevent.progress
from eventfiles import TempDirTest, write

try:
    import tqdm  # noqa: F401
except ImportError:
    tqdm = None

# A loop over ten events that takes about two seconds: long enough for a bar.
SLOW_LOOP = """
import sys, time, mdevent
mdevent.progress.enabled = sys.argv[2] == "on"
for event in mdevent.open(sys.argv[1]):
    time.sleep(0.2)
print("done", file=sys.stderr)
"""


def run(path, switch, terminal):
    """Standard error of SLOW_LOOP, written to a pseudo-terminal or to a pipe."""
    command = [sys.executable, "-c", SLOW_LOOP, path, switch]
    if not terminal:
        return subprocess.run(command, stderr=subprocess.PIPE, check=True).stderr.decode()
    controller, terminal_end = pty.openpty()
    # A terminal of 80 columns: a new pseudo-terminal has none, and tqdm draws a bar as wide as that.
    fcntl.ioctl(terminal_end, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    child = subprocess.Popen(command, stderr=terminal_end, stdin=subprocess.DEVNULL)
    os.close(terminal_end)
    output = b""
    while True:
        ready, _, _ = select.select([controller], [], [], 60)
        if not ready:
            child.kill()
            break
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # the terminal closes when the child exits
            break
        if not chunk:
            break
        output += chunk
    os.close(controller)
    if child.wait() != 0:
        raise AssertionError("the loop failed: " + output.decode(errors="replace"))
    return output.decode(errors="replace")


class Progress(TempDirTest):

    @unittest.skipIf(tqdm is None, "tqdm is not installed (./dev extras progress)")
    def test_a_long_loop_shows_a_bar_on_a_terminal_only(self):
        path = write(self.path("ten.root"), ["T3"] * 10)
        cases = [("on", True), ("on", False), ("off", True)]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:  # the loops take their time
            shown, piped, switched_off = pool.map(lambda case: run(path, *case), cases)
        self.assertRegex(shown, r"\d+/10 \[")  # tqdm's "3/10 [00:00<00:01, 4.9event/s]"
        self.assertIn("event/s", shown)
        self.assertEqual(piped.strip(), "done")
        self.assertEqual(switched_off.strip(), "done")

    def test_without_tqdm_loops_go_unwrapped(self):
        saved = sys.modules.get("tqdm")
        sys.modules["tqdm"] = None  # import tqdm now fails
        try:
            items = [1, 2]
            self.assertIs(mdevent.progress.track(items, total=2), items)
        finally:
            if saved is None:
                del sys.modules["tqdm"]
            else:
                sys.modules["tqdm"] = saved


if __name__ == "__main__":
    unittest.main()
