"""The muon-detector event library from Python.

The first use of ``md`` (or of the iteration helpers) loads libMdEvent into ROOT and makes the whole
event model and md::File available as ROOT.md (re-exported here as ``md``). It adds iteration on top
of the C++ interface:

    import mdevent
    f = mdevent.md.File("events.root", mdevent.md.File.eRead)
    for event in f.Events():
        for counter in event.Counters():
            for module in counter.Modules():
                for channel in module.Channels():
                    ...

The same generators exist as plain functions (events, counters, modules, channels, raw_samples,
samples) for code that prefers not to rely on the pythonized classes.

ROOT is imported only when one of these is first used, so that the package's modules that do not need
ROOT can be imported where ROOT is missing.
"""

import importlib

__all__ = ["md", "events", "counters", "modules", "channels", "raw_samples", "samples"]

# Which module defines each name that needs ROOT.
_ROOT_NAMES = {
    "md": "._library",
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
    # Loading the iteration helpers also pythonizes the classes, whichever name came first.
    importlib.import_module(".iteration", __name__)
    value = getattr(importlib.import_module(module, __name__), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted(list(globals()) + list(_ROOT_NAMES))
