"""The RDataFrame example analysis over columnar copies: the C++ program on one thread, the Python script
with implicit multi-threading, and the Python script on a Dask cluster of worker processes made here
(loopback only) must give the same histograms, bin by bin; Dask's progress bar shows on a terminal only."""

import os
import pty
import subprocess
import sys
import tempfile
import threading
import unittest

from mdevent import columns

try:
    from dask.distributed import LocalCluster
except ImportError:  # ./dev test installs it (requirements/dask.txt)
    LocalCluster = None

BIN_DIR = os.environ["MDEVENT_BIN_DIR"]
SCRIPT = os.path.join(os.environ["MDEVENT_EXAMPLES_DIR"], "rdataframe", "analysis.py")
HISTOGRAMS = ("hitsPerChannel", "muonsPerCounter", "timeBinProfile")
WORKERS = 3
RUN_TIMEOUT = 180  # seconds; a loaded 2-core machine takes well under a minute


def read_histograms(path):
    """Every bin of every result, with its error and, for the profile, its entries: what must match."""
    import ROOT

    out = ROOT.TFile.Open(path)
    bins = {}
    for name in HISTOGRAMS:
        histogram = out.Get(name)
        if not histogram:
            raise AssertionError("%s holds no %s" % (path, name))
        cells = []
        for i in range(histogram.GetNbinsX() + 2):  # under- and overflow included
            entries = histogram.GetBinEntries(i) if histogram.InheritsFrom("TProfile") else None
            cells.append((histogram.GetBinContent(i), histogram.GetBinError(i), entries))
        bins[name] = (histogram.GetEntries(), cells)
    out.Close()
    return bins


class RDataFrameAnalysis(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.copies = []
        for seed in (1, 2, 3):
            events = os.path.join(cls.folder.name, "events%d.root" % seed)
            subprocess.run([os.path.join(BIN_DIR, "md-acquire"), "--events", "25", "--seed", str(seed), events],
                           check=True, stdout=subprocess.DEVNULL)
            copy = os.path.join(cls.folder.name, "copy%d.root" % seed)
            if columns.convert([events], copy) != 0:
                raise AssertionError("cannot convert " + events)
            cls.copies.append(copy)
        cls.reference = cls.output("cpp")
        subprocess.run([os.path.join(BIN_DIR, "md-rdf-analysis"), "-j", "1", "-o", cls.reference] + cls.copies,
                       check=True, timeout=RUN_TIMEOUT)
        cls.expected = read_histograms(cls.reference)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def output(cls, name):
        return os.path.join(cls.folder.name, name + ".hist.root")

    def run_script(self, name, *options):
        out = self.output(name)
        # A run that hangs (a cluster that lost its workers) fails here, by name, before CTest's limit.
        subprocess.run([sys.executable, SCRIPT, "-o", out] + list(options) + self.copies, check=True,
                       timeout=RUN_TIMEOUT)
        return read_histograms(out)

    def run_on_terminal(self, name, *options):
        """Runs the script with its standard error on a terminal and its standard output on a pipe;
        returns the histograms, what the terminal showed and what the pipe got."""
        out = self.output(name)
        terminal, child_end = pty.openpty()
        script = subprocess.Popen([sys.executable, SCRIPT, "-o", out] + list(options) + self.copies,
                                  stdout=subprocess.PIPE, stderr=child_end)
        os.close(child_end)
        shown = []

        def read_terminal():
            while True:
                try:
                    data = os.read(terminal, 65536)
                except OSError:  # the last writer closed it
                    return
                if not data:
                    return
                shown.append(data)

        reader = threading.Thread(target=read_terminal)
        reader.start()
        try:
            piped, _ = script.communicate(timeout=RUN_TIMEOUT)
        finally:
            script.kill()
            reader.join(RUN_TIMEOUT)
            os.close(terminal)
        self.assertEqual(script.returncode, 0, b"".join(shown).decode(errors="replace"))
        return read_histograms(out), b"".join(shown).decode(errors="replace"), piped.decode(errors="replace")

    def test_the_analysis_sees_every_event(self):
        hits_entries = self.expected["hitsPerChannel"][0]
        self.assertGreater(hits_entries, 0)
        self.assertGreater(self.expected["muonsPerCounter"][0], 75)  # at least two counters per event

    def test_python_with_implicit_multithreading_equals_cpp(self):
        self.assertEqual(self.run_script("local", "-j", "4"), self.expected)

    def test_dask_cluster_equals_the_local_run(self):
        if LocalCluster is None:
            self.skipTest("dask is not installed (pip install -r requirements/dask.txt)")
        with LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address="127.0.0.1:0", timeout=RUN_TIMEOUT) as cluster:
            got, shown, piped = self.run_on_terminal("dask", "--dask", cluster.scheduler_address, "--partitions",
                                                     str(WORKERS))
        self.assertEqual(got, self.expected)
        # Dask's bar goes to the terminal, never into the data stream (a pipe, a log file).
        self.assertIn("100% Completed", shown)
        self.assertEqual(piped, "")


if __name__ == "__main__":
    unittest.main()
