"""The muon-detector event library from Python.

    import mdevent

    with mdevent.open("events.root") as events:      # or a list of files, read as one sequence
        print(len(events), events[0].GetId(), events[-1].GetTrigger().GetT3Algorithm())
        for event in events.select(trigger="OCC3:8", counter=1761):   # the words of mdevent ls
            print(event)                             # its line of mdevent ls
            for counter in event:
                for module in counter:
                    samples = mdevent.raw_sample_array(module)   # numpy: samples["time_bin"], ["sample"]

``mdevent.open`` raises FileNotFoundError or another OSError naming the file that cannot be opened.
``md`` is the C++ library itself (ROOT.md): the event model and md.File, with every parent a sequence of
its children (``for counter in event``, ``len(event)``, ``event[0]``), ``md.File(name)`` opening for
reading, and the array functions as methods (``module.RawSampleArray()``, ``module.ChannelMatrix()``,
``channel.SignalArray()``). The generators events, counters, modules, channels, raw_samples and samples
walk the same lists as plain functions. Every child handed out, however it was reached, keeps its
parent alive for as long as it is used: ``next(iter(events[0]))`` is a counter that stays valid.

ROOT is imported only when a name that needs it is first used, so that the package's modules that do
not need ROOT (``mdevent.progress``, and others) can be imported where ROOT is missing. Long loops show a
progress bar on a terminal when tqdm is installed (see ``mdevent.progress``).
"""

import importlib

from . import progress  # noqa: F401 - needs no ROOT

# "open" is left out: a star import must not hide the built-in open.
__all__ = ["md", "EventFile", "Events", "NoEventError", "raw_sample_array", "signal_array",
           "channel_matrix", "events", "counters", "modules", "channels", "raw_samples", "samples",
           "progress"]

# Which module defines each name that needs ROOT. A module that adds names to the package lists them
# here; one that needs no ROOT is imported as a submodule instead (``import mdevent.progress``).
_ROOT_NAMES = {
    "md": "._library",
    "open": ".files",
    "EventFile": ".files",
    "Events": ".sequence",
    "NoEventError": ".sequence",
    "raw_sample_array": ".arrays",
    "signal_array": ".arrays",
    "channel_matrix": ".arrays",
    "events": ".iteration",
    "counters": ".iteration",
    "modules": ".iteration",
    "channels": ".iteration",
    "raw_samples": ".iteration",
    "samples": ".iteration",
}


def __getattr__(name):
    module = _ROOT_NAMES.get(name)
    if module is None:
        raise AttributeError("module 'mdevent' has no attribute %r" % name)
    # The classes are pythonized before anything of the package is handed out, whichever name came first.
    importlib.import_module("._pythonizations", __name__)
    value = getattr(importlib.import_module(module, __name__), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted(list(globals()) + list(_ROOT_NAMES))


# ROOT.md is the whole library as well (md::File included) once both are imported, whichever came first.
from . import _library  # noqa: E402 - needs no ROOT

_library.follow_root()
