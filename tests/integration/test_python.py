"""The Python package against the C++ library: events cross between the two languages through files.

The reference events mirror FillReference in io_peer.cc; the two must change together. The C++ side is
the program named by MDEVENT_IO_PEER.
"""

import os
import subprocess
import tempfile
import unittest

import mdevent
from mdevent import md


def fill_reference(event, n):
    event.SetUTCtime(1700000000 + n)
    if n == 1:
        event.GetTrigger().SetOccupancyLevel(md.Trigger.eOcc2)
    else:
        event.GetTrigger().SetType(md.Trigger.eT3)
    event.GetTrigger().SetT3Sec(1234)
    event.GetTrigger().SetT3Mic(56 + n)

    counter = event.MakeCounter(10)
    counter.SetT3Delay(7)
    counter.SetOffset("A")
    counter.SetWindow(200)
    counter.SetActiveArea(10.5)
    counter.SetReconstructedMuons(4)
    counter.SetCorrectedMuons(5 + n)
    event.MakeCounter(20)

    module = counter.MakeModule(3)
    module.SetT1(True)
    module.SetLTS(123456)
    module.SetMask(0xF0F0F0F0F0F0F0F0)
    module.SetIntegrator([1, 2, 65535])
    pos = md.Pos()
    pos.X, pos.Y, pos.Z = 1.5, -2.25, 3.0
    module.SetPosition(pos)
    module.AddRawSample(0, 0xFFFF0000FFFF0000)
    module.AddRawSample(1, 1 << 63)

    channel = module.MakeChannel(1)
    channel.SetWindowsOn(3)
    channel.GetSignal().SetGPS(999)
    channel.GetSignal().SetChannel(17)
    channel.GetSignal().AddSample(5, 42)
    channel.GetSignal().AddSample(6, 43 + n)
    module.MakeChannel(64)


def reference(n):
    event = md.Event()
    fill_reference(event, n)
    return event


def pairs(raw_samples):
    return [(s.GetTimeBin(), s.GetSample()) for s in raw_samples]


class EventFiles(unittest.TestCase):

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="mdevent-py-")
        self.dir = self._tmp.name
        self.peer = os.environ["MDEVENT_IO_PEER"]

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, count):
        f = md.File(self.path(name), md.File.eRecreate)
        for n in range(1, count + 1):
            self.assertEqual(f.Write(reference(n)), 0)
        f.Close()

    def assert_same_module(self, got, expected):
        self.assertEqual(got.GetId(), expected.GetId())
        self.assertEqual(got.HasT1(), expected.HasT1())
        self.assertEqual(got.GetLTS(), expected.GetLTS())
        self.assertEqual(got.GetMask(), expected.GetMask())
        self.assertEqual(list(got.GetIntegrator()), list(expected.GetIntegrator()))
        gp, ep = got.GetPosition(), expected.GetPosition()
        self.assertEqual((gp.X, gp.Y, gp.Z), (ep.X, ep.Y, ep.Z))
        self.assertEqual(pairs(got.RawSamples()), pairs(expected.RawSamples()))
        got_channels, expected_channels = list(got), list(expected)
        self.assertEqual([c.GetId() for c in got_channels], [c.GetId() for c in expected_channels])
        for gc, ec in zip(got_channels, expected_channels):
            self.assertEqual(gc.GetWindowsOn(), ec.GetWindowsOn())
            gs, es = gc.GetSignal(), ec.GetSignal()
            self.assertEqual((gs.GetGPS(), gs.GetChannel()), (es.GetGPS(), es.GetChannel()))
            self.assertEqual(pairs(gs.Samples()), pairs(es.Samples()))

    def assert_same_event(self, got, n, key):
        expected = reference(n)
        self.assertEqual(got.GetId(), n)
        self.assertEqual(got.GetUTCtime(), expected.GetUTCtime())
        self.assertEqual(got.GetUTCdate(), expected.GetUTCdate())
        gt, et = got.GetTrigger(), expected.GetTrigger()
        self.assertEqual((gt.Type(), gt.OccupancyLevel()), (et.Type(), et.OccupancyLevel()))
        self.assertEqual((gt.GetT3Sec(), gt.GetT3Mic()), (et.GetT3Sec(), et.GetT3Mic()))
        self.assertEqual(gt.GetT3Algorithm(), key)
        self.assertEqual(gt.GetId(), n)
        got_counters, expected_counters = list(got.Counters()), list(expected.Counters())
        self.assertEqual([c.GetId() for c in got_counters], [c.GetId() for c in expected_counters])
        for gc, ec in zip(got_counters, expected_counters):
            self.assertEqual(gc.GetT3Delay(), ec.GetT3Delay())
            self.assertEqual(gc.GetOffset(), ec.GetOffset())
            self.assertEqual(gc.GetWindow(), ec.GetWindow())
            self.assertEqual(gc.GetActiveArea(), ec.GetActiveArea())
            self.assertEqual(gc.GetReconstructedMuons(), ec.GetReconstructedMuons())
            self.assertEqual(gc.GetCorrectedMuons(), ec.GetCorrectedMuons())
            got_modules, expected_modules = list(gc.Modules()), list(ec.Modules())
            self.assertEqual(len(got_modules), len(expected_modules))
            for gm, em in zip(got_modules, expected_modules):
                self.assert_same_module(gm, em)

    def test_reads_every_level_of_events_written_by_cpp(self):
        subprocess.run([self.peer, "write", self.path("cpp.root")], check=True)
        f = md.File(self.path("cpp.root"), md.File.eRead)
        events = list(f.Events())
        self.assertEqual(len(events), 2)
        self.assert_same_event(events[0], 1, "#OCC2#Id:1#Counters:2#")
        self.assert_same_event(events[1], 2, "#T3#Id:2#Counters:2#")
        # Each event is an object of its own: reading on did not overwrite the first one.
        self.assertEqual(events[0].GetTrigger().GetT3Mic(), 57)

    def test_cpp_reads_events_written_by_python(self):
        self.write("py.root", 2)
        result = subprocess.run([self.peer, "check", self.path("py.root")], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_events_passes_over_positions_without_an_event(self):
        self.write("a.root", 1)
        md.File(self.path("empty.root"), md.File.eRecreate).Close()
        self.write("b.root", 1)
        f = md.File([self.path(n) for n in ("a.root", "empty.root", "b.root")])
        # The empty file takes position 2: ReadNext gives 1 there, and the walk goes on to the last file.
        self.assertEqual([e.GetId() for e in mdevent.events(f)], [1, 3])
        self.assertEqual(list(mdevent.events(f)), [])
        self.assertEqual(f.GetCycle(), 4)

    def test_children_are_walked_in_list_order_and_stay_owned_by_their_parent(self):
        event = md.Event()
        for ident in (5, 3, 9):
            event.MakeCounter(ident)
        self.assertEqual([c.GetId() for c in event], [5, 3, 9])
        module = event.GetCounter(3).MakeModule(1)
        module.AddRawSample(8, 80)
        module.AddRawSample(2, 20)
        self.assertEqual(pairs(mdevent.raw_samples(module)), [(8, 80), (2, 20)])
        self.assertEqual([m.GetId() for m in mdevent.modules(event.GetCounter(3))], [1])
        self.assertEqual(list(mdevent.channels(module)), [])

    def test_each_parent_is_a_sequence_of_its_children(self):
        event = md.Event()
        for ident in (5, 3, 9):
            event.MakeCounter(ident)
        module = event.GetCounter(3).MakeModule(1)
        module.MakeChannel(64).GetSignal().AddSample(4, 40)
        self.assertEqual((len(event), event[0].GetId(), event[-1].GetId()), (3, 5, 9))
        self.assertEqual([c.GetId() for c in event[1:]], [3, 9])
        self.assertEqual((len(event[1]), event[1][0].GetId(), event[1][0][0].GetId()), (1, 1, 64))
        self.assertEqual(event[1][0][0].GetSignal()[0].GetSample(), 40)
        for index in (3, -4):
            with self.assertRaisesRegex(IndexError, "counter index %d out of range for 3 counters" % index):
                event[index]
        # A child is true when it is there, with children or not, as a pointer is in C++.
        self.assertTrue(event.GetCounter(5))
        self.assertFalse(event.HasCounter(7))


if __name__ == "__main__":
    unittest.main()
