"""Python iteration over the C++ lists of the event model and over a File's events, and each parent as
a sequence of its children: ``len(event)`` counters, ``event[0]`` the first of them in list order."""

import operator

import cppyy

from ._library import md
from ._parents import keep_parent


def _walk(parent, begin, end):
    # The lists are exposed through C++ iterators only; walking them keeps the C++ objects where they
    # are: what is yielded belongs to the parent, and keeps it alive for as long as it is used. The walk
    # itself holds the parent too, so that a list's iterators never outlive it.
    it = begin
    while it != end:
        yield keep_parent(it.__deref__(), parent)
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
    return _walk(event, event.CountersBegin(), event.CountersEnd())


def modules(counter):
    """Yields the modules of an md::Counter, in list order."""
    return _walk(counter, counter.ModulesBegin(), counter.ModulesEnd())


def channels(module):
    """Yields the channels of an md::Module, in list order."""
    return _walk(module, module.ChannelsBegin(), module.ChannelsEnd())


def raw_samples(module):
    """Yields the raw samples (md::RawSample) of an md::Module, in list order."""
    return _walk(module, module.RawSignalBegin(), module.RawSignalEnd())


def samples(signal):
    """Yields the samples (md::RawSample) of an md::Signal, in list order."""
    return _walk(signal, signal.Begin(), signal.End())


def _child_at(size, begin, kind):
    """``parent[i]``: the child at index i of the parent's list (negative from the end), or a list of
    them for a slice; each keeps the parent alive, as in iteration."""

    def __getitem__(self, index):
        count = size(self)
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(count))]
        at = operator.index(index)
        if at < 0:
            at += count
        if not 0 <= at < count:
            raise IndexError("%s index %d out of range for %d %s%s" % (kind, index, count, kind,
                                                                     "" if count == 1 else "s"))
        return keep_parent((begin(self) + at).__deref__(), self)

    return __getitem__


def _is_set(self):
    # A parent is true when it is one, empty or not: ``if event.HasCounter(id):`` asks for a counter, as
    # the null pointer's test does in C++, not for a counter with modules, as a length would.
    return cppyy.ll.addressof(self) != 0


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
    # The same children by count and index.
    for parent, size, begin, kind in ((md.Event, md.Event.CountersSize, md.Event.CountersBegin, "counter"),
                                      (md.Counter, md.Counter.ModulesSize, md.Counter.ModulesBegin, "module"),
                                      (md.Module, md.Module.ChannelsSize, md.Module.ChannelsBegin, "channel"),
                                      (md.Signal, md.Signal.Size, md.Signal.Begin, "sample")):
        parent.__len__ = size
        parent.__bool__ = _is_set
        parent.__getitem__ = _child_at(size, begin, kind)


_pythonize()
