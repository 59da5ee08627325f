"""The muon-detector event library from Python.

Importing the package loads libMdEvent into ROOT and makes the whole event model and md::File
available as ROOT.md (re-exported here as ``md``). It adds iteration on top of the C++ interface:

    import mdevent
    f = mdevent.md.File("events.root", mdevent.md.File.eRead)
    for event in f.Events():
        for counter in event.Counters():
            for module in counter.Modules():
                for channel in module.Channels():
                    ...

The same generators exist as plain functions (events, counters, modules, channels, raw_samples,
samples) for code that prefers not to rely on the pythonized classes.
"""

import os
import warnings

with warnings.catch_warnings():
    # PyPI's ROOT wheels announce their alpha stage on every import; it says nothing about this package.
    warnings.simplefilter("ignore", UserWarning)
    import ROOT

__all__ = ["md", "events", "counters", "modules", "channels", "raw_samples", "samples"]

_HERE = os.path.dirname(os.path.abspath(__file__))


def _installed_layout():
    """Library and header folders of an installation, or (None, None) when running from the sources.

    The install step writes _layout.py with both folders relative to this package, so that an installed
    tree works wherever it was copied or installed to, whatever prefix the library was configured with.
    """
    try:
        from . import _layout
    except ImportError:
        return None, None
    return (os.path.normpath(os.path.join(_HERE, _layout.LIBRARY_DIR)),
            os.path.normpath(os.path.join(_HERE, _layout.INCLUDE_DIR)))


def _load_library():
    library_dir, include_dir = _installed_layout()
    if include_dir and os.path.isdir(include_dir):
        # The dictionary knows the header folders of the build it came from; an installation elsewhere
        # must tell the interpreter where its own copies are, before the classes are first parsed.
        ROOT.gInterpreter.AddIncludePath(include_dir)
    candidates = []
    if library_dir:
        candidates.append(os.path.join(library_dir, "libMdEvent.so"))
    # Otherwise (or if the installation lost its library) the dynamic path decides, as it does for ROOT's
    # own autoloading through the rootmap.
    candidates.append("libMdEvent")
    for candidate in candidates:
        if candidate.startswith(os.sep) and not os.path.exists(candidate):
            continue
        # 0 loaded now, 1 already loaded (by the rootmap, or an earlier import); negative is a failure.
        if ROOT.gSystem.Load(candidate) >= 0:
            return
    raise ImportError("mdevent: cannot load libMdEvent: tried " + ", ".join(candidates) +
                      "; put the library's folder on LD_LIBRARY_PATH")


def _declare_file_layer():
    # md::File is not part of the ROOT dictionary (it is never stored), so the interpreter learns it from
    # its header; the symbols come from the library loaded above.
    if not ROOT.gInterpreter.Declare('#include "MdFile.h"'):
        raise ImportError("mdevent: the interpreter cannot parse MdFile.h; add the folder of the installed "
                          "MdEvent headers to ROOT_INCLUDE_PATH")


_load_library()
_declare_file_layer()

md = ROOT.md


def _walk(begin, end):
    # The lists are exposed through C++ iterators only; walking them keeps the C++ objects where they
    # are: what is yielded belongs to the parent and lives as long as it does.
    it = begin
    while it != end:
        yield it.__deref__()
        it.__preinc__()


def events(file):
    """Yields the stored events of an md::File in order, each as a new md::Event.

    Positions that hold no event (ReadNext gives 1) are passed over; the walk ends when ReadNext reports
    the end (2). The File's read position and counter advance as with ReadNext in C++.
    """
    while True:
        event = md.Event()
        result = file.ReadNext(event)
        if result == md.File.eOk:
            yield event
        elif result == md.File.eEnd:
            return
        elif result != md.File.eFailure:
            raise RuntimeError("md::File::ReadNext returned %d" % result)


def counters(event):
    """Yields the counters of an md::Event, in list order."""
    return _walk(event.CountersBegin(), event.CountersEnd())


def modules(counter):
    """Yields the modules of an md::Counter, in list order."""
    return _walk(counter.ModulesBegin(), counter.ModulesEnd())


def channels(module):
    """Yields the channels of an md::Module, in list order."""
    return _walk(module.ChannelsBegin(), module.ChannelsEnd())


def raw_samples(module):
    """Yields the raw samples (md::RawSample) of an md::Module, in list order."""
    return _walk(module.RawSignalBegin(), module.RawSignalEnd())


def samples(signal):
    """Yields the samples (md::RawSample) of an md::Signal, in list order."""
    return _walk(signal.Begin(), signal.End())


def _pythonize():
    md.File.Events = events
    md.Event.Counters = counters
    md.Counter.Modules = modules
    md.Module.Channels = channels
    md.Module.RawSamples = raw_samples
    md.Signal.Samples = samples
    # `for counter in event` and friends: the children are what one iterates over in each parent.
    md.Event.__iter__ = counters
    md.Counter.__iter__ = modules
    md.Module.__iter__ = channels
    md.Signal.__iter__ = samples
    md.File.__iter__ = events


_pythonize()
