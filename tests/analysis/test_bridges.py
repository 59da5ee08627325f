"""The analysis bridges from Python: the columnar copy read back through uproot, member by member, and
the picture of an event as a canvas and as a file."""

import os
import struct
import subprocess
import tempfile
import unittest

import mdevent
from mdevent import columns, display, md

try:
    import uproot
except ImportError:  # ./dev test installs it (requirements/uproot.txt)
    uproot = None

BIN_DIR = os.environ["MDEVENT_BIN_DIR"]
REFERENCES = [os.path.join(os.environ["MDEVENT_REFERENCE_DIR"], name)
              for name in ("release-1.0.0.root", "event-v5.root", "module-v1.root")]


def acquire(path, events, seed):
    subprocess.run([os.path.join(BIN_DIR, "md-acquire"), "--events", str(events), "--seed", str(seed), path],
                   check=True, stdout=subprocess.DEVNULL)


def signed_byte(value):
    # char comes through cppyy as a one-character text
    code = ord(value) if isinstance(value, str) else int(value)
    return code - 256 if code > 127 else code


def samples_of(walk):
    return [{"timeBin": s.GetTimeBin(), "sample": s.GetSample()} for s in walk]


def channel_record(channel):
    signal = channel.GetSignal()
    traces = []
    for pair in channel.GetTimes():
        trace = pair.second
        traces.append({"time": pair.first, "binning": trace.GetBinning(), "start": trace.GetStart(),
                       "stop": trace.GetStop(), "values": [signed_byte(trace[i]) for i in range(trace.GetSize())]})
    return {"id": channel.GetId(), "gpsTime": signal.GetGPS(), "electronicChannel": signal.GetChannel() & 0xFFFFFFFF,
            "samples": samples_of(mdevent.samples(signal)), "windowsOn": channel.GetWindowsOn(), "traces": traces}


def module_record(module):
    position = module.GetPosition()
    return {"id": module.GetId(), "hasT1": bool(module.HasT1()), "lts": module.GetLTS(), "mask": module.GetMask(),
            "integrator": list(module.GetIntegrator()), "x": position.X, "y": position.Y, "z": position.Z,
            "rawSamples": samples_of(mdevent.raw_samples(module)),
            "channels": [channel_record(c) for c in mdevent.channels(module)]}


def counter_record(counter):
    return {"id": counter.GetId(), "t3Delay": counter.GetT3Delay(), "offset": signed_byte(counter.GetOffset()),
            "window": signed_byte(counter.GetWindow()) & 0xFF, "activeArea": counter.GetActiveArea(),
            "reconstructedMuons": counter.GetReconstructedMuons(), "correctedMuons": counter.GetCorrectedMuons(),
            "modules": [module_record(m) for m in mdevent.modules(counter)]}


def event_record(event, file, position):
    """What the copy must hold for an event that md::File delivered from `position` of `file`."""
    trigger = event.GetTrigger()
    return {"file": file, "position": position, "keyName": trigger.GetT3Algorithm(), "id": event.GetId(),
            "utcTime": event.GetUTCtime(), "utcDate": event.GetUTCdate(), "triggerType": int(trigger.Type()),
            "occupancyLevel": int(trigger.OccupancyLevel()), "triggerId": trigger.GetId() & 0xFFFFFFFF,
            "t3Sec": trigger.GetT3Sec(), "t3Mic": trigger.GetT3Mic(), "t3Algorithm": trigger.GetT3Algorithm(),
            "counters": [counter_record(c) for c in mdevent.counters(event)]}


def by_bits(value):
    """The value with every float replaced by its bits: the reference files hold a NaN."""
    if isinstance(value, float):
        return ("double", struct.pack("<d", value))
    if isinstance(value, dict):
        return {key: by_bits(item) for key, item in value.items()}
    if isinstance(value, list):
        return [by_bits(item) for item in value]
    return value


def expected_records(inputs):
    """The records of the events of `inputs`, read as one sequence through md::File."""
    import ROOT

    events = md.File(ROOT.std.vector["std::string"](inputs))
    records = []
    position = 0
    while True:
        event = md.Event()
        result = events.ReadNext(event)
        if result == md.File.eEnd:
            return records
        position += 1
        if result == md.File.eOk:
            records.append(event_record(event, events.GetFileName(), position))


class ColumnarCopyThroughUproot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.inputs = [os.path.join(cls.folder.name, name) for name in ("first.root", "second.root")]
        acquire(cls.inputs[0], 4, 11)
        acquire(cls.inputs[1], 3, 12)
        cls.inputs = REFERENCES + cls.inputs

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def setUp(self):
        if uproot is None:
            self.skipTest("uproot is not installed (pip install -r requirements/uproot.txt)")

    def test_every_member_of_every_event_in_reading_order(self):
        copy = os.path.join(self.folder.name, "copy.root")
        self.assertEqual(columns.convert(self.inputs, copy), 0)
        actual = by_bits(uproot.open(copy)[columns.NTUPLE].arrays().tolist())
        expected = by_bits(expected_records(self.inputs))
        self.assertEqual(len(actual), len(expected))
        self.assertGreater(len(actual), 7)
        for got, want in zip(actual, expected):
            with self.subTest(file=want["file"], position=want["position"]):
                self.assertEqual(got, want)

    def test_a_bad_input_is_skipped_and_reported(self):
        missing = os.path.join(self.folder.name, "missing.root")
        copy = os.path.join(self.folder.name, "partial.root")
        self.assertEqual(columns.convert([missing, self.inputs[-1]], copy), 1)
        got = uproot.open(copy)[columns.NTUPLE].arrays(["file", "position"]).tolist()
        self.assertEqual(got, [{"file": self.inputs[-1], "position": p} for p in (1, 2, 3)])


class EventPictureFromPython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import ROOT

        ROOT.gROOT.SetBatch(True)
        cls.folder = tempfile.TemporaryDirectory()
        cls.events = os.path.join(cls.folder.name, "events.root")
        acquire(cls.events, 2, 5)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_draw_returns_the_canvas_and_writes_the_file(self):
        import ROOT

        png = os.path.join(self.folder.name, "event.png")
        canvas = display.draw(self.events, 2, output=png, width=800, height=600)
        self.assertIsInstance(canvas, ROOT.TCanvas)
        self.assertEqual((canvas.GetWw(), canvas.GetWh()), (800, 600))
        self.assertIsNotNone(canvas.GetPrimitive("modules"))
        image = ROOT.TASImage(png)
        self.assertEqual((image.GetWidth(), image.GetHeight()), (800, 600))

    def test_write_gives_a_page_per_event_and_an_unknown_position_is_an_error(self):
        stem = os.path.join(self.folder.name, "page")
        self.assertEqual(display.write(self.events, [1, 2], stem + ".svg"), 0)
        self.assertTrue(os.path.exists(stem + "-1.svg") and os.path.exists(stem + "-2.svg"))
        self.assertEqual(display.write(self.events, [7], stem + ".png"), 1)
        with self.assertRaises(LookupError):
            display.draw(self.events, 7)


if __name__ == "__main__":
    unittest.main()
