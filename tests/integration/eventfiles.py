"""Small event files for the Python tests, written through the package itself."""

import os
import tempfile
import unittest

from mdevent import md


def make_event(trigger, counters=1):
    """An event with one module per counter; `trigger` is "T3", "none" or an occupancy level (int)."""
    event = md.Event()
    if trigger == "T3":
        event.GetTrigger().SetType(md.Trigger.eT3)
    elif isinstance(trigger, int):
        event.GetTrigger().SetOccupancyLevel(md.Trigger.OccLevel(trigger))
    for ident in range(1, counters + 1):
        module = event.MakeCounter(1760 + ident).MakeModule(1)
        module.AddRawSample(0, ident)
    return event


def write(path, triggers):
    """Writes one event per trigger to `path`, with the C++ File alone; returns the path."""
    f = md.File(path, md.File.eRecreate)
    for trigger in triggers:
        if f.Write(make_event(trigger)) != md.File.eOk:
            raise RuntimeError("could not write " + path)
    f.Close()
    return path


class TempDirTest(unittest.TestCase):
    """A test case with a scratch folder of its own."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="mdevent-py-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)
