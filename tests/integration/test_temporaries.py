"""Children outlive the Python objects of their parents: every way of reaching a counter, module, channel,
signal, sample, raw sample, trace or array from an event that is dropped at once, then read on.

Before, the parent died with its last Python reference and its children pointed into freed memory:
`next(iter(events[0]))` gave a counter whose modules were garbage, `sum(1 for c in events[0] for m in
c)` crashed. Each idiom runs as the program of an interpreter of its own (fresh_interpreters.py), so that a
crash fails its case and not the run; between dropping the parent and reading on, it reads every event of the file again and collects
the garbage, so that freed memory is reused, as it would be in a longer program. In a sanitized build
the runtimes preloaded into this interpreter are inherited by those.
"""

import unittest

import fresh_interpreters
from eventfiles import TempDirTest
from mdevent import md

import ROOT  # noqa: E402 - after mdevent, which holds back the ROOT wheel's warning

TIMED_TRACE = ROOT.std.pair["unsigned int", md.Trace["char"]]

# What the idioms read, from a file of one event: counters 1761 and 1762, each with modules 1 and 2,
# each module with raw samples at time bins 0 to 3 and channels 7 and 9, each channel with a signal of
# samples at time bins 0 to 2 and one trace at time 11.
COUNTERS, MODULES, CHANNELS = (1761, 1762), (1, 2), (7, 9)


def raw_value(counter, module, time_bin):
    return (counter << 16) | (module << 8) | (1 << time_bin)


def signal_value(channel, time_bin):
    return 100 * channel + time_bin


def trace_values(channel):
    return [channel, -channel, 2 * channel]


def fixture_event():
    event = md.Event()
    event.GetTrigger().SetOccupancyLevel(md.Trigger.eOcc5)
    for counter_id in COUNTERS:
        counter = event.MakeCounter(counter_id)
        for module_id in MODULES:
            module = counter.MakeModule(module_id)
            for time_bin in range(4):
                module.AddRawSample(time_bin, raw_value(counter_id, module_id, time_bin))
            for channel_id in CHANNELS:
                channel = module.MakeChannel(channel_id)
                for time_bin in range(3):
                    channel.GetSignal().AddSample(time_bin, signal_value(channel_id, time_bin))
                values = bytes(v & 0xFF for v in trace_values(channel_id))
                trace = md.Trace["char"](len(values), values, 0.5)
                timed = ROOT.std.vector[TIMED_TRACE]()
                timed.push_back(TIMED_TRACE(11, trace))
                channel.SetTimes(timed)
    return event


# Every idiom prints one value after the parent is gone; the expected text of each. `events` is the open
# file, `churn()` reads every event again and collects the garbage.
IDIOMS = [
    # Counters of an event that is dropped at once: by iteration, index, look-up, creation.
    ("event = events[0]; print([c.ModulesSize() for c in list(event)])", [2, 2]),
    ("counters = list(events[0]); churn(); print([c.ModulesSize() for c in counters])", [2, 2]),
    ("c = list(events[0])[0]; churn(); print(c.GetId())", 1761),
    ("c = next(iter(events[0])); churn(); print([m.GetId() for m in c])", [1, 2]),
    ("c = events[0][-1]; churn(); print(c.GetId(), len(c))", "1762 2"),
    ("c = events[0].GetCounter(1762); churn(); print(c.GetId())", 1762),
    ("c = events[0].HasCounter(1761); churn(); print(c.ModulesSize())", 2),
    ("c = md.Event().MakeCounter(5); churn(); print(c.GetId(), c.ModulesSize())", "5 0"),
    ("g = mdevent.counters(events[0]); churn(); print([c.GetId() for c in g])", [1761, 1762]),
    ("g = events[0].Counters(); churn(); print([len(c) for c in g])", [2, 2]),
    ("it = events[0].CountersBegin(); churn(); print(it.__deref__().GetId())", 1761),
    ("c = next(iter(next(iter(md.File(path))))); churn(); print(c.GetId())", 1761),
    ("c = events[0:1][0][1]; churn(); print(c.GetId())", 1762),
    # Modules, when the event and the counter are gone.
    ("print(sum(1 for c in events[0] for m in c))", 4),
    ("m = next(iter(next(iter(events[0])))); churn(); print(m.GetId(), m.RawSamplesSize())", "1 4"),
    ("m = events[0][1][1]; churn(); print(m.GetId(), len(m))", "2 2"),
    ("m = events[0].GetCounter(1762).GetModule(2); churn(); print(m.ChannelsSize())", 2),
    ("ms = [m for c in events[0] for m in c]; churn(); print([m.GetId() for m in ms])", [1, 2, 1, 2]),
    ("g = mdevent.modules(events[0][0]); churn(); print([m.GetId() for m in g])", [1, 2]),
    ("i = events[0][0][0].GetIntegrator(); churn(); print(len(i))", 0),
    ("p = events[0][0][0].GetPosition(); churn(); print(p.X)", 0.0),
    # Raw samples, and the arrays made of a module that is gone once the array exists.
    ("r = list(events[0][0][1].RawSamples())[3]; churn(); print(r.GetTimeBin(), r.GetSample())",
     "3 %d" % raw_value(1761, 2, 3)),
    ("g = mdevent.raw_samples(events[0][1][0]); churn(); print([r.GetSample() for r in g][0])",
     raw_value(1762, 1, 0)),
    ("a = mdevent.raw_sample_array(next(iter(next(iter(events[0]))))); churn(); print(a['sample'].tolist())",
     [raw_value(1761, 1, t) for t in range(4)]),
    ("a = events[0][1][1].RawSampleArray(); churn(); print(a['time_bin'].tolist())", [0, 1, 2, 3]),
    ("h = mdevent.channel_matrix(events[0][0][0]); churn(); print(int(h.sum()))",
     sum(bin(raw_value(1761, 1, t)).count("1") for t in range(4))),
    # Channels, signals and their samples.
    ("ch = next(iter(events[0][0][0])); churn(); print(ch.GetId(), ch.GetSignal().Size())", "7 3"),
    ("ch = events[0][0][0][-1]; churn(); print(ch.GetId())", 9),
    ("ch = events[0][0][0].GetChannel(9); churn(); print(ch.GetId())", 9),
    ("chs = [ch for c in events[0] for m in c for ch in m]; churn(); print(len(chs), chs[-1].GetId())", "8 9"),
    ("s = events[0][0][0][0].GetSignal(); churn(); print([x.GetSample() for x in s])",
     [signal_value(7, t) for t in range(3)]),
    ("x = events[0][0][0][1].GetSignal()[2]; churn(); print(x.GetSample())", signal_value(9, 2)),
    ("x = next(iter(events[0][1][0][0].GetSignal())); churn(); print(x.GetTimeBin(), x.GetSample())",
     "0 %d" % signal_value(7, 0)),
    ("g = mdevent.samples(events[0][0][0][0].GetSignal()); churn(); print(len(list(g)))", 3),
    ("a = mdevent.signal_array(events[0][0][1][1]); churn(); print(a['sample'].tolist())",
     [signal_value(9, t) for t in range(3)]),
    ("a = events[0][0][0][0].GetSignal().SampleArray(); churn(); print(len(a))", 3),
    # Timed traces, as deep as they go.
    ("ts = events[0][0][0][0].GetTimes(); churn(); print(ts[0].first, ts[0].second.GetSize())", "11 3"),
    ("t = events[0][0][0][1].GetTimes()[0].second; churn(); print([ord(t.At(i)) for i in range(3)])",
     [v & 0xFF for v in trace_values(9)]),
    ("t = list(events[0][1][1][0].GetTimes())[0]; churn(); print(t.second.GetBinning())", 0.5),
    # The trigger, and a file's events walked while each is dropped.
    ("t = events[0].GetTrigger(); churn(); print(t.OccupancyLevel())", 5),
    ("print([len(c) for e in mdevent.events(md.File(path)) for c in e])", [2, 2]),
]

PRELUDE = """\
import gc
path = %r
events = mdevent.open(path)

def churn():
    for event in events:
        for counter in event:
            list(counter)
    gc.collect()

"""


class Temporaries(TempDirTest):

    def test_every_child_keeps_its_parent_alive(self):
        path = self.path("one.root")
        out = md.File(path, md.File.eRecreate)
        self.assertEqual(out.Write(fixture_event()), md.File.eOk)
        out.Close()
        results = fresh_interpreters.run([PRELUDE % path + idiom for idiom, _ in IDIOMS])
        for (idiom, expected), result in zip(IDIOMS, results):
            with self.subTest(idiom):
                self.assertEqual(result.returncode, 0, "ended with %d:\n%s" % (result.returncode,
                                                                              result.stderr[-3000:]))
                self.assertEqual(result.stdout.strip(), str(expected), result.stderr[-3000:])


if __name__ == "__main__":
    unittest.main()
