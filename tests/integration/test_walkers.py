"""Every walker over the events of several files, on one sequence with a file without keys in the middle:
a.root with 3 events, a file without keys, then b.root with 2. md::File numbers that sequence 1 to 6,
the keyless file taking position 4, which holds no event; every walker that numbers by the sequence must
give b's events positions 5 and 6 (the columnar copy once gave them 4 and 5), and md::ForEachEvent,
which numbers each file alone, must give them 1 and 2 of the third file.
"""

import glob
import json
import os
import subprocess
import tempfile
import unittest
import warnings

import mdevent
from mdevent import columns, md

try:
    from mdevent import uproot_reader
except ImportError as error:  # ./dev test installs uproot into the project's environment
    uproot_reader = None
    UPROOT_MISSING = str(error)

BIN_DIR = os.environ["MDEVENT_BIN_DIR"]

# (file, trigger) of every event written, in writing order; the T3 second marks each one.
A_EVENTS = [("T3", 11), (3, 12), ("none", 13)]
B_EVENTS = [(5, 21), (7, 22)]
# The key name at each position of the sequence that holds an event.
SEQUENCE = {1: "#T3#Id:1#Counters:1#", 2: "#OCC3#Id:2#Counters:1#", 3: "##Id:3#Counters:1#",
            5: "#OCC5#Id:1#Counters:1#", 6: "#OCC7#Id:2#Counters:1#"}
MARKS = [11, 12, 13, 21, 22]


def write(path, events):
    out = md.File(path, md.File.eRecreate)
    for trigger, mark in events:
        event = md.Event()
        event.MakeCounter(1761).MakeModule(1).AddRawSample(0, mark)
        if trigger == "T3":
            event.GetTrigger().SetType(md.Trigger.eT3)
        elif trigger == "none":
            event.GetTrigger().SetType(md.Trigger.eNone)
        else:
            event.GetTrigger().SetOccupancyLevel(md.Trigger.OccLevel(trigger))
        event.GetTrigger().SetT3Sec(mark)
        assert out.Write(event) == md.File.eOk
    assert out.Close() == md.File.eOk


def run(program, *args):
    done = subprocess.run([os.path.join(BIN_DIR, program)] + [str(a) for a in args], capture_output=True,
                          text=True)
    return done.returncode, done.stdout, done.stderr


def copied_columns(path):
    import ROOT
    frame = ROOT.RDataFrame(columns.NTUPLE, path)
    positions = [int(p) for p in frame.Take["std::uint32_t"]("position")]
    keys = [str(k) for k in frame.Take["std::string"]("keyName")]
    return dict(zip(positions, keys))


class KeylessFileInTheMiddle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="mdevent-walkers-")
        cls.dir = cls._tmp.name
        cls.a, cls.empty, cls.b = (os.path.join(cls.dir, name) for name in ("a.root", "empty.root", "b.root"))
        write(cls.a, A_EVENTS)
        write(cls.empty, [])
        write(cls.b, B_EVENTS)
        cls.files = [cls.a, cls.empty, cls.b]

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def sequence(self):
        import ROOT
        return md.File(ROOT.std.vector["std::string"](self.files))

    def out(self, name):
        return os.path.join(self.dir, name)

    # Each walker gives {position: key name} for the positions that hold an event.

    def walk_ls(self):
        status, text, _ = run("mdevent", "ls", "-q", "--json", *self.files)
        self.assertEqual(status, 0)
        return {row["fPosition"]: row["fKeyName"] for row in json.loads(text)["fEvents"]}

    def walk_dump(self):
        status, text, _ = run("mdevent", "dump", "--json", "--level", "event", "-e", ":", *self.files)
        self.assertEqual(status, 0)
        events = [json.loads(line) for line in text.splitlines()]
        return {e["fId"]: e["fTrigger"]["fT3Alg"] for e in events}

    def walk_convert(self):
        copy = self.out("program.columns.root")
        status, _, error = run("mdevent", "convert", "-q", "-f", *self.files, "-o", copy)
        self.assertEqual(status, 0, error)
        return copied_columns(copy)

    def walk_convert_library(self):
        copy = self.out("library.columns.root")
        self.assertEqual(columns.convert(self.files, copy), 0)
        return copied_columns(copy)

    def walk_draw(self):
        status, text, error = run("mdevent", "draw", "-q", "-e", ":", *self.files, "--width", "100", "--height", "100",
                                  "-o", self.out("page.png"))
        self.assertEqual(status, 0, error)
        pages = {int(name[len(self.out("page-")):-len(".png")]) for name in text.split()}
        return {position: SEQUENCE[position] for position in pages}

    def walk_analyse(self, *jobs):
        status, text, error = run("md-analyse", "-q", *jobs, *self.files)
        self.assertEqual(status, 1, "position 4 holds no event")
        self.assertIn("position 4 holds no event", error)
        return {int(line.split()[0]): line.split()[1] for line in text.splitlines() if not line.startswith("total")}

    def walk_analyse_threads(self):
        return self.walk_analyse("-j", "2")

    def walk_python(self):
        with mdevent.open(self.files) as events:
            self.assertEqual(len(events), 6)
            with self.assertRaises(mdevent.NoEventError):
                events[3]
            with warnings.catch_warnings(record=True):
                warnings.simplefilter("always")
                return {e.GetId(): str(e.GetTrigger().GetT3Algorithm()) for e in events}

    def walk_uproot(self):
        if uproot_reader is None:
            self.skipTest("the reader without ROOT needs uproot: " + UPROOT_MISSING)
        with uproot_reader.open(self.files) as files:
            self.assertEqual(files.number_of_positions(), self.sequence().NumberOfPositions())
            return {e.position: e.key for e in files.entries() if e.event is not None}

    def test_every_walker_numbers_the_positions_as_md_file_does(self):
        self.assertEqual(self.sequence().NumberOfPositions(), 6)
        for walker in ("ls", "dump", "convert", "convert_library", "draw", "analyse", "analyse_threads", "python",
                       "uproot"):
            with self.subTest(walker=walker):
                self.assertEqual(getattr(self, "walk_" + walker)(), SEQUENCE)

    def test_merge_copies_the_events_in_order_without_the_empty_position(self):
        merged = self.out("merged.root")
        status, _, error = run("mdevent", "merge", "-q", "-f", *self.files, "-o", merged)
        self.assertEqual(status, 0, error)
        with mdevent.open(merged) as events:
            self.assertEqual([e.GetTrigger().GetT3Sec() for e in events], MARKS)

    def test_for_each_event_numbers_each_file_alone(self):
        import ROOT
        if not hasattr(ROOT, "mdevent_walkers_test"):
            ROOT.gInterpreter.Declare("""
                #include "MdParallel.h"
                namespace mdevent_walkers_test {
                std::vector<std::string> Walk(const std::vector<std::string>& files) {
                   std::vector<std::string> seen;
                   md::ForEachEvent(files, 1, [&seen](md::Event& event, std::size_t file, unsigned int position,
                                                      unsigned int) {
                      seen.push_back(std::to_string(file) + " " + std::to_string(position) + " " +
                                     event.GetTrigger().GetT3Algorithm());
                   });
                   return seen;
                }
                }""")
        names = ROOT.std.vector["std::string"](self.files)
        seen = [str(line) for line in ROOT.mdevent_walkers_test.Walk(names)]
        self.assertEqual(seen, ["0 1 " + SEQUENCE[1], "0 2 " + SEQUENCE[2], "0 3 " + SEQUENCE[3],
                                "2 1 " + SEQUENCE[5], "2 2 " + SEQUENCE[6]])


if __name__ == "__main__":
    unittest.main()
