"""Analyses and conversions of the event files themselves on a Dask cluster of worker processes made here
(loopback only), against the same work in one process and against the tools: the merged histograms equal
the single-process run bin by bin, and its RDataFrame twin over the columnar copies; every copy equals
`mdevent convert` event by event; what cannot be read is reported and the rest is done. The same again
with the files on the tests' XRootD server."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from mdevent import distributed

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xrootd_fixture  # noqa: E402

try:
    import dask
    from dask.distributed import Client, LocalCluster
except ImportError:  # ./dev test installs it (requirements/dask.txt)
    dask = None

try:
    import uproot
except ImportError:  # ./dev test installs it (requirements/uproot.txt)
    uproot = None

BIN_DIR = os.environ["MDEVENT_BIN_DIR"]
LIBRARY = os.path.join(os.environ["MDEVENT_LIBRARY_DIR"], "libChannelActivity.so")
CODE_FILE = os.path.join(os.environ["MDEVENT_EXAMPLES_DIR"], "cluster", "ChannelActivity.cc")
HISTOGRAMS = ("hitsPerChannel", "muonsPerCounter", "timeBinProfile")
WORKERS = 2  # CI may have two cores
EVENTS = {"run1.root": 20, "run2.root": 25, "run3.root": 12}
FOREIGN_EVENTS = 9  # and a key of another class after them

# An analysis whose process ends on the spot, as in a crash, in the events of one file.
DYING = """
#include "EventAnalysis.h"
#include "MdCommon/CommonMdEvent.h"
#include <cstdlib>

class DyingOnRun2 : public md::EventAnalysis {
public:
   void Begin(md::AnalysisResults& results) override { fEvents = &results.MakeSum("events"); }
   void Analyse(md::Event&, const md::EventPlace& place) override
   {
      if (place.fFile.find("run2") != std::string::npos)
         std::_Exit(3);
      fEvents->SetVal(fEvents->GetVal() + 1);
   }

private:
   TParameter<Double_t>* fEvents = nullptr;
};
MD_REGISTER_ANALYSIS(DyingOnRun2)
"""


def setUpModule():
    global FOLDER, CLUSTER, CLIENT
    FOLDER = tempfile.TemporaryDirectory()
    for seed, (name, events) in enumerate(sorted(EVENTS.items()), start=1):
        acquire(path(name), events, seed)
    acquire(path("foreign.root"), FOREIGN_EVENTS, 7)
    import ROOT

    out = ROOT.TFile(path("foreign.root"), "UPDATE")
    ROOT.TNamed("other", "not an event").Write("other")
    out.Close()
    with open(path("text.root"), "w") as text:
        text.write("not a ROOT file\n")
    CLUSTER = CLIENT = None
    if dask is not None:
        # A task whose worker dies is given up after its second death, not its fourth; and a worker holds
        # no more tasks than it runs, so that no other task is blamed for that death.
        dask.config.set({"distributed.scheduler.allowed-failures": 1, "distributed.scheduler.worker-saturation": 1.0})
        CLUSTER = LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address="127.0.0.1:0")
        CLIENT = Client(CLUSTER)


def tearDownModule():
    if CLIENT is not None:
        CLIENT.close()
        CLUSTER.close()
    FOLDER.cleanup()


def path(name):
    return os.path.join(FOLDER.name, name)


def acquire(name, events, seed):
    subprocess.run([os.path.join(BIN_DIR, "md-acquire"), "-q", "--events", str(events), "--seed", str(seed), name],
                   check=True, stdout=subprocess.DEVNULL)


def good_files():
    return [path(name) for name in sorted(EVENTS)] + [path("foreign.root")]


def all_files():
    """The good files with the bad ones among them: one not there, one that is not ROOT."""
    good = good_files()
    return good[:1] + [path("missing.root")] + good[1:3] + [path("text.root")] + good[3:]


def expected_failures():
    return {path("missing.root"): "cannot be opened as an event file",
            path("text.root"): "cannot be opened as an event file",
            path("foreign.root"): "position %d holds no event" % (FOREIGN_EVENTS + 1)}


def bins(histogram):
    """Every bin of a histogram or profile, with its error and, for a profile, its entries: what must
    match, under- and overflow included."""
    profile = histogram.InheritsFrom("TProfile")
    return (histogram.GetEntries(), [(histogram.GetBinContent(i), histogram.GetBinError(i),
                                      histogram.GetBinEntries(i) if profile else None)
                                     for i in range(histogram.GetNbinsX() + 2)])


def result_bins(result):
    return {name: bins(result[name]) for name in HISTOGRAMS}


def file_bins(name):
    import ROOT

    out = ROOT.TFile.Open(name)
    try:
        return {histogram: bins(out.Get(histogram)) for histogram in HISTOGRAMS}
    finally:
        out.Close()


def entries(copy, file=None):
    """The entries of a columnar copy, each as text that tells every value apart (a NaN included); with
    `file`, the name of the input they were read from is replaced by it."""
    rows = uproot.open(copy)["events"].arrays().tolist()
    if file is not None:
        for row in rows:
            row["file"] = file
    return [repr(row) for row in rows]


class _Base(unittest.TestCase):
    code = None

    @classmethod
    def analysis(cls, library=False):
        if library:
            return distributed.Analysis("ChannelActivity", library=LIBRARY)
        if _Base.code is None:
            with open(CODE_FILE) as source:
                _Base.code = source.read()
        return distributed.Analysis("ChannelActivity", code=_Base.code)

    def require_cluster(self):
        if CLIENT is None:
            self.skipTest("dask is not installed (pip install -r requirements/dask.txt)")

    def assert_failures(self, failures, expected):
        got = {}
        for failure in failures:
            got.setdefault(failure.task.file, []).append(failure.message)
        self.assertEqual(sorted(got), sorted(expected), failures)
        for name, why in expected.items():
            self.assertIn("%s: %s" % (name, why), got[name])


class DistributedAnalysis(_Base):
    @classmethod
    def setUpClass(cls):
        # The single-process run, which every other run must equal.
        cls.reference = distributed.analyse(all_files(), cls.analysis())
        cls.expected = result_bins(cls.reference)

    def test_the_single_process_run_sees_every_event_and_reports_what_it_cannot_read(self):
        self.assertEqual(self.reference.events, sum(EVENTS.values()) + FOREIGN_EVENTS)
        self.assertEqual(self.reference.tasks, len(all_files()))
        self.assert_failures(self.reference.failures, expected_failures())
        self.assertGreater(self.expected["muonsPerCounter"][0], 2 * self.reference.events)

    def test_a_cluster_by_file_equals_the_single_process_run(self):
        self.require_cluster()
        result = distributed.analyse(all_files(), self.analysis(), CLIENT)
        self.assertEqual(result_bins(result), self.expected)
        self.assertEqual(result.events, self.reference.events)
        self.assert_failures(result.failures, expected_failures())

    def test_a_cluster_by_range_with_the_library_equals_the_single_process_run(self):
        self.require_cluster()
        result = distributed.analyse(all_files(), self.analysis(library=True), CLIENT.scheduler.address,
                                     events_per_task=8)
        self.assertEqual(result_bins(result), self.expected)
        ranges = sum(-(-events // 8) for events in list(EVENTS.values()) + [FOREIGN_EVENTS + 1])
        self.assertEqual(result.tasks, ranges)
        self.assert_failures(result.failures, expected_failures())

    def test_the_analysis_equals_its_rdataframe_twin_over_the_columnar_copies(self):
        copies = []
        for name in good_files():
            copy = name + ".twin.columns.root"
            subprocess.run([os.path.join(BIN_DIR, "mdevent"), "convert", "-q", "-f", name, "-o", copy],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            copies.append(copy)
        twin = path("twin.hist.root")
        subprocess.run([os.path.join(BIN_DIR, "md-rdf-analysis"), "-j", "1", "-o", twin] + copies, check=True,
                       stderr=subprocess.DEVNULL)
        self.assertEqual(file_bins(twin), self.expected)

    def test_a_task_whose_worker_dies_is_reported_and_the_rest_is_done(self):
        self.require_cluster()
        result = distributed.analyse(good_files(), distributed.Analysis("DyingOnRun2", code=DYING), CLIENT)
        self.assertEqual([failure.task.file for failure in result.failures if "KilledWorker" in failure.message],
                         [path("run2.root")], result.failures)
        counted = sum(EVENTS.values()) + FOREIGN_EVENTS - EVENTS["run2.root"]
        self.assertEqual((result.events, result["events"].GetVal()), (counted, counted))


class DistributedConversion(_Base):
    _references = None

    @classmethod
    def reference_copies(cls):
        """What `mdevent convert` makes of each good file (exit status 1 for the one with a foreign key)."""
        if DistributedConversion._references is None:
            DistributedConversion._references = {}
            for name in good_files():
                copy = name + ".reference.columns.root"
                subprocess.run([os.path.join(BIN_DIR, "mdevent"), "convert", "-q", name, "-o", copy],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                DistributedConversion._references[name] = copy
        return DistributedConversion._references

    @classmethod
    def setUpClass(cls):
        cls.reference = cls.reference_copies()

    def setUp(self):
        if uproot is None:
            self.skipTest("uproot is not installed (pip install -r requirements/uproot.txt)")
        self.require_cluster()

    def test_each_file_gets_a_copy_equal_to_mdevent_convert(self):
        folder = path("by-file")
        made = distributed.convert(all_files(), folder, CLIENT)
        self.assertEqual([copy.output for copy in made.copies],
                         [os.path.join(folder, os.path.basename(name)[:-5] + ".columns.root") for name in good_files()])
        self.assert_failures(made.failures, expected_failures())
        for copy in made.copies:
            self.assertEqual(entries(copy.output), entries(self.reference[copy.task.file]), copy.output)
        self.assertEqual(sorted(glob.glob(os.path.join(folder, "*")) + glob.glob(os.path.join(folder, ".*"))),
                         sorted(copy.output for copy in made.copies), "a temporary copy was left behind")

        # The same again: every copy exists already and is kept, unless asked to replace them.
        again = distributed.convert(good_files(), folder, CLIENT)
        self.assertEqual(again.copies, [])
        self.assertEqual(len(again.failures), len(good_files()))
        self.assertTrue(all("exists; not replaced" in failure.message for failure in again.failures), again.failures)
        self.assertEqual(len(distributed.convert(good_files(), folder, CLIENT, force=True).copies), len(good_files()))

    def test_the_copies_of_the_ranges_of_a_file_add_up_to_mdevent_convert(self):
        made = distributed.convert(good_files(), path("by-range"), CLIENT, events_per_task=10)
        self.assert_failures(made.failures, {path("foreign.root"): expected_failures()[path("foreign.root")]})
        for name in good_files():
            ranges = [copy for copy in made.copies if copy.task.file == name]
            self.assertEqual([(copy.task.first, copy.task.last) for copy in ranges],
                             [(first, min(first + 9, EVENTS.get(os.path.basename(name), FOREIGN_EVENTS + 1)))
                              for first in range(1, EVENTS.get(os.path.basename(name), FOREIGN_EVENTS + 1) + 1, 10)])
            joined = [entry for copy in ranges for entry in entries(copy.output)]
            self.assertEqual(joined, entries(self.reference[name]), name)



class ThroughXRootD(_Base):
    """The good files on the tests' XRootD server, named by root:// URLs: what the workers read goes
    through the server (the files' path, /data/..., does not exist on this machine)."""

    @classmethod
    def setUpClass(cls):
        cls.server = xrootd_fixture.server_or_skip()
        cls.folder = "distributed-%d" % os.getpid()
        os.mkdir(cls.server.path(cls.folder))
        os.chmod(cls.server.path(cls.folder), 0o1777)  # the server's user writes the copies sent to it
        cls.urls = {}
        for name in good_files():
            remote = "%s/%s" % (cls.folder, os.path.basename(name))
            shutil.copyfile(name, cls.server.path(remote))
            cls.urls[name] = cls.server.publish(remote)
        cls.reference = distributed.analyse(good_files(), cls.analysis())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.server.path(cls.folder), ignore_errors=True)

    def setUp(self):
        self.require_cluster()

    def test_a_cluster_reading_through_the_server_equals_the_single_process_run_from_disk(self):
        result = distributed.analyse(list(self.urls.values()), self.analysis(library=True), CLIENT, events_per_task=8)
        self.assertEqual(result_bins(result), result_bins(self.reference))
        self.assertEqual(result.events, self.reference.events)
        self.assert_failures(result.failures, {self.urls[path("foreign.root")]: "position %d holds no event"
                                               % (FOREIGN_EVENTS + 1)})

    def test_copies_of_the_files_on_the_server_and_copies_written_to_it_equal_mdevent_convert(self):
        if uproot is None:
            self.skipTest("uproot is not installed (pip install -r requirements/uproot.txt)")
        references = DistributedConversion.reference_copies()
        made = distributed.convert(list(self.urls.values()), path("from-server"), CLIENT)
        foreign = "position %d holds no event" % (FOREIGN_EVENTS + 1)
        self.assert_failures(made.failures, {self.urls[path("foreign.root")]: foreign})
        self.assertEqual(len(made.copies), len(good_files()))
        for copy in made.copies:
            name = next(name for name, url in self.urls.items() if url == copy.task.file)
            self.assertEqual(entries(copy.output), entries(references[name], file=copy.task.file), copy.output)

        # ROOT writes a root:// URL of this host as a local file unless told that it is remote, as a URL of
        # another machine is; here and on the workers.
        def force_remote():
            import ROOT

            ROOT.gEnv.SetValue("TFile.ForceRemote", 1)

        force_remote()
        CLIENT.run(force_remote)
        try:
            made = distributed.convert(good_files(), self.server.url(self.folder + "/copies"), CLIENT)
            again = distributed.convert(good_files()[:1], self.server.url(self.folder + "/copies"), CLIENT)
        finally:
            def local_again():
                import ROOT

                ROOT.gEnv.SetValue("TFile.ForceRemote", 0)

            local_again()
            CLIENT.run(local_again)
        self.assert_failures(made.failures, {path("foreign.root"): foreign})
        self.assertEqual([copy.output for copy in made.copies],
                         [self.server.url("%s/copies/%s.columns.root" % (self.folder, os.path.basename(name)[:-5]))
                          for name in good_files()])
        for copy in made.copies:
            written = self.server.path("%s/copies/%s" % (self.folder, os.path.basename(copy.output)))
            self.assertEqual(entries(written), entries(references[copy.task.file]), copy.output)
        self.assertIn("exists; not replaced", again.failures[0].message)


if __name__ == "__main__":
    unittest.main()
