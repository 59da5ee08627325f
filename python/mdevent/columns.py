"""The columnar copy of event files: an RNTuple named "events" that RDataFrame and uproot read.

    from mdevent import columns
    columns.convert(["run1.root", "run2.root"], "run.columns.root")

    import ROOT
    df = ROOT.RDataFrame(columns.NTUPLE, "run.columns.root")
    df.Histo1D(("muons", "", 30, 0, 30), "counters.reconstructedMuons")

One entry per event, in reading order. Top-level columns: file, position (in the sequence of the inputs,
from 1, as md.File over them and `mdevent ls` count), keyName,
id, utcTime, utcDate, triggerType (0 occupancy, 1 T3, 2 none), occupancyLevel, triggerId, t3Sec, t3Mic,
t3Algorithm, and counters, a collection of records (id, t3Delay, offset, window, activeArea,
reconstructedMuons, correctedMuons, modules), each module a record (id, hasT1, lts, mask, integrator,
x, y, z, rawSamples, channels), raw samples (timeBin, sample), channels (id, gpsTime, electronicChannel,
samples, windowsOn, traces) and traces (time, binning, start, stop, values).
"""

import os

NTUPLE = "events"


def convert(inputs, output, compression=505):
    """Copies every event of `inputs` (a file name or a list of them), in reading order, into `output`.

    An input that cannot be read, or a position in it that holds no event, gets an error line on standard
    error and the rest is converted. Returns 0 when everything was converted, 1 otherwise. The output is
    never one of the inputs. `compression` is ROOT's setting, algorithm x 100 + level (505: zstd 5).
    """
    from ._analysis import ROOT

    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    names = ROOT.std.vector["std::string"]([str(name) for name in inputs])
    return int(ROOT.md.ConvertToColumns(names, str(output), ROOT.std.cerr, compression))
