"""Python iteration over the C++ lists of the event model and over a File's events."""

from ._library import md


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
