"""mdevent.open and the sequence of events it gives: errors, len(), indexing, slicing, iteration,
selection by trigger, writing and closing."""

import io
import os
import subprocess
import warnings

import mdevent
from mdevent import md
from eventfiles import TempDirTest, make_event, write

import ROOT  # after mdevent, which quiets the wheel's notice on import

TRIGGERS = ["T3", 5, 12, "T3", "none", 5]


def ids(events):
    return [event.GetId() for event in events]


def algorithms(events):
    return [event.GetTrigger().GetT3Algorithm() for event in events]


class Opening(TempDirTest):

    def test_a_file_that_cannot_be_opened_raises_an_os_error_naming_it(self):
        good = write(self.path("good.root"), ["T3"])
        not_root = self.path("text.root")
        with open(not_root, "w") as text:
            text.write("not a ROOT file\n")
        cases = [
            (self.path("nosuch.root"), "r", FileNotFoundError),
            ([good, self.path("nosuch.root")], "r", FileNotFoundError),  # never the good file alone
            (self.dir, "r", IsADirectoryError),
            (not_root, "r", OSError),
            (self.path("no/folder.root"), "w", FileNotFoundError),
            (self.dir, "w", IsADirectoryError),
        ]
        for paths, mode, error in cases:
            with self.subTest(paths=paths, mode=mode):
                with self.assertRaises(error) as raised:
                    mdevent.open(paths, mode)
                named = paths[-1] if isinstance(paths, list) else paths
                self.assertEqual(raised.exception.filename, named)
                self.assertIn(os.path.basename(named), str(raised.exception))

    # Before, a copy opened as a file of one position that held no event, and a file that is not ROOT's
    # said only that ROOT's message above (there was none) told why.
    def test_a_columnar_copy_and_a_file_that_is_not_root_say_what_they_are(self):
        from mdevent import columns

        good = write(self.path("good.root"), ["T3"])
        copy = self.path("copy.root")
        self.assertEqual(columns.convert(good, copy), 0)
        not_root = self.path("text.root")
        with open(not_root, "w") as text:
            text.write("not a ROOT file\n")
        for path, why in [(copy, "a columnar copy: read it with RDataFrame or uproot"),
                          (not_root, "not a ROOT file, or damaged beyond use")]:
            with self.subTest(why), self.assertRaises(OSError) as raised:
                mdevent.open([good, path])
            self.assertEqual(str(raised.exception), "%s: %s" % (path, why))

    def test_bad_arguments_raise_value_errors(self):
        good = write(self.path("good.root"), ["T3"])
        for paths, mode in [(good, "x"), ([], "r"), ([good, good], "w"), ("", "r")]:
            with self.subTest(paths=paths, mode=mode), self.assertRaises(ValueError):
                mdevent.open(paths, mode)

    def test_md_file_opens_for_reading_when_given_only_a_name(self):
        path = write(self.path("a.root"), TRIGGERS)
        for f in (md.File(path), md.File(path, md.File.eRead), md.File([path])):
            self.assertEqual(f.NumberOfEvents(), len(TRIGGERS))
            f.Close()


class Sequence(TempDirTest):

    def setUp(self):
        super().setUp()
        self.file = mdevent.open(write(self.path("a.root"), TRIGGERS))

    def tearDown(self):
        self.file.close()
        super().tearDown()

    def test_indices_are_positions_from_one(self):
        f = self.file
        self.assertEqual(len(f), 6)
        self.assertEqual(f[0].GetId(), 1)
        self.assertEqual(f[0].GetTrigger().GetT3Algorithm(), "#T3#Id:1#Counters:1#")
        self.assertEqual(f[-1].GetId(), 6)
        self.assertEqual(f[-6].GetId(), 1)
        for index in (6, -7):
            with self.subTest(index=index), self.assertRaises(IndexError):
                f[index]
        with self.assertRaises(TypeError):
            f[1.0]

    def test_slices_are_views_that_read_their_events_only_when_asked(self):
        f = self.file
        self.assertEqual(ids(f[1:4]), [2, 3, 4])
        self.assertEqual(ids(f[::-2]), [6, 4, 2])
        self.assertEqual(ids(f[1:5][1:]), [3, 4, 5])
        self.assertEqual(f[2:4][-1].GetId(), 4)
        self.assertEqual(len(f[10:]), 0)
        self.assertEqual(list(f[2:4].positions), [3, 4])

    def test_iteration_can_be_repeated_and_numbers_like_indexing(self):
        first, second = ids(self.file), ids(self.file)
        self.assertEqual(first, [1, 2, 3, 4, 5, 6])
        self.assertEqual(second, first)
        self.assertEqual(algorithms(self.file), algorithms(self.file[i] for i in range(6)))
        events = list(self.file)
        self.assertEqual(events[0].GetTrigger().Type(), md.Trigger.eT3)  # each event is its own object

    def test_select_by_trigger(self):
        f = self.file
        cases = [
            (dict(trigger="T3"), [1, 4]),
            (dict(trigger="t3"), [1, 4]),
            (dict(trigger=md.Trigger.eT3), [1, 4]),
            (dict(trigger="OCC"), [2, 3, 6]),
            (dict(occupancy=5), [2, 6]),
            (dict(trigger="occupancy", occupancy=range(6, 20)), [3]),
            (dict(occupancy=[12, 5]), [2, 3, 6]),
            (dict(trigger="none"), [5]),
            (dict(), [1, 2, 3, 4, 5, 6]),
        ]
        for selection, expected in cases:
            with self.subTest(**selection):
                chosen = f.select(**selection)
                self.assertEqual(ids(chosen), expected)
                self.assertEqual(len(chosen), len(expected))
        self.assertEqual(ids(f[3:].select(trigger="T3")), [4])
        self.assertEqual(f.select(occupancy=5)[-1].GetId(), 6)

    def test_a_bad_selection_raises_a_value_error(self):
        for selection in (dict(trigger="T4"), dict(trigger=7), dict(trigger="T3", occupancy=5),
                          dict(occupancy="high"), dict(trigger="OCC9:2"), dict(trigger=["T3", None]),
                          dict(counter="1761"), dict(counter=-1), dict(counter=1 << 32)):
            with self.subTest(**selection), self.assertRaises(ValueError):
                self.file.select(**selection)
        with self.assertRaisesRegex(ValueError, "level 99 of 'OCC99' is out of range"):
            self.file.select(trigger="OCC99")


class AsTheCommandLine(TempDirTest):
    """select takes what mdevent ls --trigger and --counter take and chooses what they choose, and an
    event prints as its line of mdevent ls."""

    def setUp(self):
        super().setUp()
        self.events = self.path("counters.root")
        out = md.File(self.events, md.File.eRecreate)
        # Event n has counters 1761 to 1760 + its count.
        for trigger, counters in [("T3", 1), (3, 2), (8, 1), (9, 3), ("none", 2), (0, 1)]:
            self.assertEqual(out.Write(make_event(trigger, counters)), md.File.eOk)
        out.Close()

    def listing(self, *words):
        program = os.path.join(os.environ["MDEVENT_BIN_DIR"], "mdevent")
        result = subprocess.run([program, "ls", "--quiet", *words, self.events], capture_output=True, text=True,
                                check=True)
        return [line for line in result.stdout.splitlines() if not line.startswith("total")]

    def test_str_of_an_event_is_its_line_in_the_listing(self):
        with mdevent.open(self.events) as f:
            self.assertEqual([str(event) for event in f], self.listing())

    def test_select_chooses_the_events_that_the_command_line_lists(self):
        cases = [
            (dict(trigger="OCC3:8"), ["--trigger", "OCC3:8"]),
            (dict(trigger="occ9"), ["--trigger", "occ9"]),
            (dict(trigger="OCC:8"), ["--trigger", "OCC:8"]),
            (dict(trigger="OCC4:"), ["--trigger", "OCC4:"]),
            (dict(trigger=["T3", "NONE"]), ["--trigger", "T3", "--trigger", "NONE"]),
            (dict(counter=1762), ["--counter", "1762"]),
            (dict(counter=[1763, 1762]), ["--counter", "1763", "--counter", "1762"]),
            (dict(trigger="OCC", counter=1762), ["--trigger", "OCC", "--counter", "1762"]),
        ]
        with mdevent.open(self.events) as f:
            for selection, words in cases:
                with self.subTest(**selection):
                    listed = [int(line.split()[0]) for line in self.listing(*words)]
                    self.assertTrue(listed)
                    self.assertEqual(list(f.select(**selection).positions), listed)


class Positions(TempDirTest):

    def test_positions_without_an_event_raise_when_indexed_and_are_passed_over_in_iteration(self):
        a = write(self.path("a.root"), ["T3", 2])
        empty = write(self.path("empty.root"), [])
        b = write(self.path("b.root"), [3])
        other = self.path("other.root")
        root_file = ROOT.TFile.Open(other, "recreate")
        ROOT.TNamed("#T3#Id:1#Counters:1#", "not an event").Write()
        root_file.Close()
        # a's two events, the file without keys (one position), b's event, then the foreign object.
        with mdevent.open([a, empty, b, other]) as f:
            self.assertEqual(len(f), 5)
            self.assertEqual(f[3].GetId(), 4)
            for index in (2, 4):
                with self.subTest(index=index), self.assertRaises(mdevent.NoEventError):
                    f[index]
            for view in (f, f[1:]):
                with self.subTest(view=view), warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    self.assertEqual(ids(view), [2, 4] if view is not f else [1, 2, 4])
                    self.assertEqual(len(caught), 2)
                    self.assertIn("position 3 of", str(caught[0].message))
            self.assertEqual(ids(f.select(trigger="T3")), [1])


class Writing(TempDirTest):

    def test_written_events_read_back_and_the_file_closes_with_the_block(self):
        path = self.path("out.root")
        with mdevent.open(path, "w") as out:
            self.assertEqual([out.write(make_event(t)) for t in ("T3", 4)], [1, 2])
            self.assertEqual(algorithms(out), ["#T3#Id:1#Counters:1#", "#OCC4#Id:2#Counters:1#"])
        self.assertTrue(out.closed)
        out.close()  # a second close does nothing
        for use in (len, list, lambda f: f[0], lambda f: f.write(make_event("T3"))):
            with self.assertRaises(ValueError):
                use(out)
        with mdevent.open(path, "a") as more:
            more.write(make_event("none"))
        with mdevent.open(path) as back:
            self.assertEqual(len(back), 3)
            with self.assertRaises(io.UnsupportedOperation):
                back.write(make_event("T3"))


if __name__ == "__main__":
    import unittest
    unittest.main()
