"""The reader without ROOT (mdevent.uproot_reader) against md::File: the same positions, the same events,
every member equal to the bit, on the reference files and on files with other keys, empty files,
repeated key names and key names of other shapes.

The C++ side is the program named by MDEVENT_EVENT_DUMP (event_dump.cc), which prints what md::File
reads in the text that dump() below builds from the Python objects; MDEVENT_ACQUIRE names md-acquire.
Run directly (python test_uproot_reader.py); exits with 77, which CTest reports as skipped, when uproot
is not installed.
"""

import gc
import glob
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import warnings
from unittest import mock

try:
    import uproot
    from mdevent import uproot_reader
except ImportError as error:
    print("skipped: %s" % error)
    sys.exit(77)

REFERENCE_DIR = os.environ["MDEVENT_REFERENCE_DIR"]
DUMP = os.environ["MDEVENT_EVENT_DUMP"]
ACQUIRE = os.environ["MDEVENT_ACQUIRE"]


def bits(value):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def text(value):
    return value.encode("utf-8", "surrogateescape").hex() or "-"


def samples(array):
    return "[" + ",".join("%d:%d" % (s["time_bin"], s["sample"]) for s in array) + "]"


def dump_event(event):
    t = event.trigger
    lines = ["event %d %d %s" % (event.id, event.utc_time, text(event.utc_date)),
             "trigger %d %d %d %d %s %d" % (t.type, t.occupancy_level, t.t3_sec, t.t3_mic, text(t.t3_algorithm), t.id)]
    for c in event.counters:
        lines.append("counter %d %d %d %d %s %d %d" % (c.id, c.t3_delay, c.offset, c.window, bits(c.active_area),
                                                       c.reconstructed_muons, c.corrected_muons))
        for m in c.modules:
            p = m.position
            lines.append("module %d %d %d %d %s %s %s [%s] %s" % (
                m.id, m.has_t1, m.lts, m.mask, bits(p.x), bits(p.y), bits(p.z),
                ",".join(str(v) for v in m.integrator), samples(m.raw_samples)))
            for ch in m.channels:
                s = ch.signal
                lines.append("channel %d %d %d %d %s" % (ch.id, ch.windows_on, s.gps, s.channel, samples(s.samples)))
                for time, trace in ch.times:
                    lines.append("trace %d %s %d %d [%s]" % (time, bits(trace.binning), trace.start, trace.stop,
                                                             ",".join(str(v) for v in trace.values)))
    return lines


def dump_position(position, event):
    # md::File gives 1 for a position that holds no event.
    if event is None:
        return ["position %d 1" % position]
    return ["position %d 0" % position] + dump_event(event)


def cpp_walks(cases):
    """For each list of paths, md::File's walk with ReadNext and its walk with Read, in one run."""
    arguments = []
    for paths in cases:
        arguments += (["--"] if arguments else []) + list(paths)
    result = subprocess.run([DUMP, "walks"] + arguments, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (DUMP, result.stderr))
    walks = []
    for line in result.stdout.splitlines():
        if line.startswith(("next:", "read:")):
            walks.append([])
        walks[-1].append(line)
    return [(walks[i], walks[i + 1]) for i in range(0, len(walks), 2)]


def python_walks(paths):
    """The same two walks through the reader without ROOT."""
    with uproot_reader.open(paths) as files:
        walked = ["next: events %d" % files.number_of_events()]
        for entry in files.entries():
            walked += dump_position(entry.position, entry.event)
        by_position = ["read: events %d" % files.number_of_events()]
        position = 1
        while True:
            try:
                event = files.read(position)
            except IndexError:
                return walked, by_position
            by_position += dump_position(position, event)
            position += 1


def live_models():
    gc.collect()
    return sum(isinstance(o, uproot.model.Model) for o in gc.get_objects())


class BothReaders(unittest.TestCase):
    """Each case is a list of files, read as one sequence."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="mdevent-uproot-")
        cls.dir = cls._tmp.name
        subprocess.run([DUMP, "cases", cls.dir], check=True, capture_output=True)
        subprocess.run([ACQUIRE, "--events", "4", "--seed", "7", "--quiet", os.path.join(cls.dir, "acquired.root")],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def case(self, *names):
        return [os.path.join(self.dir, name) for name in names]

    def assert_same_readings(self, cases):
        for paths, (cpp_next, cpp_read) in zip(cases, cpp_walks(cases)):
            with self.subTest(" ".join(os.path.basename(path) for path in paths)):
                walked, by_position = python_walks(paths)
                self.assertEqual(walked, cpp_next)
                self.assertEqual(by_position, cpp_read)

    def test_reference_files(self):
        references = sorted(glob.glob(os.path.join(REFERENCE_DIR, "*.root")))
        self.assertGreaterEqual(len(references), 3)
        self.assert_same_readings([[path] for path in references])
        for path in references:
            walked, _ = python_walks([path])
            self.assertEqual(sum(line.startswith("position") for line in walked), 3, path)
            self.assertTrue(any(line.startswith("trace") for line in walked), path)

    def test_several_files_with_other_keys_and_files_without_keys(self):
        self.assert_same_readings([
            self.case("a.root", "empty.root", "b.root"),  # the note, the empty file and the folder hold no event
            self.case("empty.root", "a.root"),  # an empty first file takes no position
            self.case("empty.root", "empty.root", "b.root"),  # the next empty file takes one
            self.case("update.root"),  # the cycles of repeated key names, in the file's order
            self.case("odd-names.root"),  # the identifier parser on texts of other shapes
            self.case("object-wise.root"),  # timed traces stored pair by pair, each with its checksum
        ])

    def test_events_of_md_acquire_are_read_in_bulk_and_leave_nothing_behind(self):
        # Their thousands of channels and samples are read in bulk (_uproot_lists), which must give what
        # md::File gives to the bit, while uproot reads one by one only the counters and the first
        # module, channel and sample of each record.
        path = self.case("acquired.root")
        self.assert_same_readings([path])
        read_one_by_one = []
        read_object_any = uproot.deserialization.read_object_any

        def counted(*args, **kwargs):
            read_one_by_one.append(1)
            return read_object_any(*args, **kwargs)

        with uproot_reader.open(path) as files:
            with mock.patch.object(uproot.deserialization, "read_object_any", counted):
                events = list(files)
        self.assertEqual(len(events), 4)
        self.assertLess(len(read_one_by_one), 10 * len(events))
        # Before, uproot's models of every event read stayed in memory, in cycles that the garbage
        # collector cannot see through; now reading on leaves as many models alive as reading one event.
        with uproot_reader.open(path) as files:
            walk = iter(files)
            next(walk)
            after_one = live_models()
            self.assertEqual(len(list(walk)), 3)
            self.assertEqual(live_models(), after_one)

    def test_iteration_passes_over_positions_without_an_event(self):
        with uproot_reader.open(self.case("a.root", "empty.root", "b.root")) as files:
            self.assertEqual([event.id for event in files], [1, 3, 5])
            self.assertIsNone(files.read(2))
            with self.assertRaises(IndexError):
                files.read(0)

    def test_samples_are_numpy_arrays_of_time_bin_and_sample(self):
        with uproot_reader.open(os.path.join(REFERENCE_DIR, "module-v1.root")) as files:
            module = files.read(2).counters[0].modules[0]
        self.assertEqual(module.raw_samples.dtype.names, ("time_bin", "sample"))
        self.assertEqual(module.raw_samples["sample"].tolist(), [2 ** 64 - 1, 2 ** 63])
        self.assertEqual(len(module.integrator), 0)  # not stored by this Module version


class WithoutRoot(unittest.TestCase):

    def run_python(self, code):
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)

    def test_reads_where_root_cannot_be_imported(self):
        # None in sys.modules makes every later `import ROOT` fail.
        result = self.run_python(
            "import sys; sys.modules['ROOT'] = sys.modules['cppyy'] = None\n"
            "from mdevent import uproot_reader\n"
            "with uproot_reader.open(%r) as files: print(len(list(files)))\n"
            % os.path.join(REFERENCE_DIR, "event-v5.root"))
        self.assertEqual((result.returncode, result.stdout), (0, "3\n"), result.stderr)

    def test_missing_uproot_is_named_with_its_requirement(self):
        result = self.run_python("import sys; sys.modules['uproot'] = None\nimport mdevent.uproot_reader\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ImportError: mdevent.uproot_reader needs uproot and numpy", result.stderr)
        self.assertIn("requirements/uproot.txt", result.stderr)


class BadInput(unittest.TestCase):

    def test_files_that_are_not_event_files_give_a_clear_error(self):
        with tempfile.TemporaryDirectory(prefix="mdevent-uproot-") as folder:
            not_root = os.path.join(folder, "text.root")
            with open(not_root, "w") as f:
                f.write("not a ROOT file\n")
            cases = [(os.path.join(folder, "missing.root"), FileNotFoundError), (not_root, OSError)]
            for path, error in cases:
                with self.subTest(os.path.basename(path)):
                    with self.assertRaises(error) as raised:
                        uproot_reader.open([os.path.join(REFERENCE_DIR, "event-v5.root"), path])
                    self.assertIn(path, str(raised.exception))

    def test_an_event_that_cannot_be_decoded_is_a_position_without_event_and_a_warning(self):
        with open(os.path.join(REFERENCE_DIR, "event-v5.root"), "rb") as f:
            data = bytearray(f.read())
        with tempfile.TemporaryDirectory(prefix="mdevent-uproot-") as folder:
            with uproot.open(os.path.join(REFERENCE_DIR, "event-v5.root")) as file:
                start = file.key("#OCC42#Id:1#Counters:2#").data_cursor.index
            # Zeros over the compressed event: the key is still listed, its object no longer decodes.
            data[start:start + 64] = bytes(64)
            damaged = os.path.join(folder, "damaged.root")
            with open(damaged, "wb") as f:
                f.write(data)
            with uproot_reader.open(damaged) as files, warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                self.assertIsNone(files.read(1))
                self.assertEqual([event.id for event in files], [2, 3])
        self.assertIn("cannot be read", str(caught[0].message))


if __name__ == "__main__":
    unittest.main()
