"""Event files read without ROOT, with uproot and numpy only.

    from mdevent import uproot_reader

    with uproot_reader.open(["run1.root", "run2.root"]) as files:
        print(files.number_of_events())
        for event in files:
            for counter in event.counters:
                for module in counter.modules:
                    print(module.id, module.raw_samples["sample"])
        second = files.read(2)

The events come as the plain objects of mdevent.records, in the order and at the positions of
md::File: the files in the order given, the keys of each in the order the file lists them; positions
count from 1 across the files, every key takes one, and a file without keys takes one that holds no
event, unless it is the first. Each event is numbered with its position, and its trigger carries the
key name as algorithm text and the identifier parsed from it, as md::File::ReadNext and Read set them.
A member that a file's class version does not store comes back as a default-constructed object has it.
"""

import collections
import os
import warnings

try:
    import numpy
    import uproot
except ImportError as error:
    raise ImportError("mdevent.uproot_reader needs uproot and numpy (%s); the versions it is tested with "
                      "are pinned in the project's requirements/uproot.txt: "
                      "pip install -r requirements/uproot.txt" % error) from error

from . import _uproot_models, key_names, records

__all__ = ["open", "EventFiles", "Entry", "RAW_SAMPLE"]

# One raw sample: its time bin and its 64-bit value.
RAW_SAMPLE = numpy.dtype(records.RAW_SAMPLE_FIELDS)

Entry = collections.namedtuple("Entry", "position path key event")
Entry.__doc__ = """One position of the walk: the file's path, the key name (None when the position holds
no key) and the event (None when the position holds no event)."""

_ALL_ONES_32 = 0xFFFFFFFF


def open(paths):  # noqa: A001 - the module's entry point, as uproot.open and io.open
    """Opens one event file (a path) or several (a sequence of paths) for reading, as EventFiles."""
    return EventFiles(paths)


class _File:
    """One open file and its keys, in the order the file lists them."""

    def __init__(self, path):
        self.path = os.fspath(path)
        try:
            self.directory = uproot.open(self.path, custom_classes=_uproot_models.custom_classes(),
                                         object_cache=None, array_cache=None)
        except (FileNotFoundError, PermissionError, IsADirectoryError):
            raise
        except Exception as error:
            raise OSError("%s: cannot be read as a ROOT file: %s" % (self.path, error)) from error
        try:
            _uproot_models.check_layouts(self.path, self.directory.file)
            # With the cycle in the name, every key of the file is listed once, in the file's order.
            self.keys = list(self.directory.iterclassnames(recursive=False, cycle=True))
        except Exception:
            self.directory.close()
            raise

    def event(self, name_with_cycle, classname, position):
        """The event stored under the key, delivered as md::File delivers it, or None (with a warning
        when the key claims an event that cannot be read)."""
        if classname != "md::Event":
            return None
        name = name_with_cycle[:name_with_cycle.rindex(";")]
        try:
            if "/" in name:
                raise ValueError("a key name with '/' cannot be looked up")
            stored = self.directory.key(name_with_cycle).get()
            try:
                return _event(stored, position, name)
            finally:
                _release(stored)
        except Exception as error:
            warnings.warn("%s: the event under key %r (position %d) cannot be read: %s"
                          % (self.path, name, position, error), stacklevel=3)
            return None


class EventFiles:
    """Open event files, read as one sequence of positions, as md::File reads them. Iterating gives
    the events in order, passing over the positions that hold none."""

    def __init__(self, paths):
        if isinstance(paths, (str, bytes, os.PathLike)):
            paths = [paths]
        self._files = []
        try:
            for path in paths:
                self._files.append(_File(path))
        except BaseException:
            self.close()
            raise

    def close(self):
        for file in self._files:
            file.directory.close()
        self._files = []

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def paths(self):
        return [file.path for file in self._files]

    def number_of_events(self):
        """The keys of all files, whatever they hold (md::File::NumberOfEvents)."""
        return sum(len(file.keys) for file in self._files)

    def number_of_positions(self):
        """The positions of the sequence, as md::File::NumberOfPositions counts them."""
        return sum(1 for _ in self._positions())

    def _positions(self):
        # The walk of md::File: a file entered after another takes its first entry at once, which is
        # no key when it has none; the first file is entered before the first step.
        position = 0
        for index, file in enumerate(self._files):
            if not file.keys and index > 0:
                position += 1
                yield position, file, None
            for key in file.keys:
                position += 1
                yield position, file, key

    def entries(self):
        """Every position in order, as Entry, reading the events one at a time."""
        for position, file, key in self._positions():
            if key is None:
                yield Entry(position, file.path, None, None)
            else:
                name_with_cycle, classname = key
                event = file.event(name_with_cycle, classname, position)
                yield Entry(position, file.path, name_with_cycle[:name_with_cycle.rindex(";")], event)

    def __iter__(self):
        for entry in self.entries():
            if entry.event is not None:
                yield entry.event

    def read(self, position):
        """The event at `position` (from 1), as md::File::Read gives it; None when the position holds
        no event; IndexError when there is no such position."""
        for at, file, key in self._positions():
            if at == position:
                return None if key is None else file.event(key[0], key[1], position)
        raise IndexError("no position %r in %s" % (position, " ".join(self.paths())))


def _release(model):
    """Takes apart uproot's models of one record, which would otherwise stay in memory for good.

    A model refers to its parent, and a parent holds its list of children in a numpy array of objects,
    whose references the garbage collector does not see: to it every such cycle looks referred to from
    outside, and it frees none of them. Each model also keeps the record's table of references."""
    pending = [model]
    while pending:
        item = pending.pop()
        if isinstance(item, uproot.model.Model):
            pending.extend(item._bases)
            pending.extend(value for value in item._members.values() if isinstance(value, _HOLDERS))
            item._bases, item._members, item._parent, item._cursor = [], {}, None, None
        elif not isinstance(item, numpy.ndarray) or item.dtype == object:
            pending.extend(value for value in item if isinstance(value, _HOLDERS))


# What may hold a model: a model, and the lists of them (read in bulk, some models are in plain lists).
_HOLDERS = (uproot.model.Model, uproot.containers.Container, list, tuple, numpy.ndarray)


def _member(model, name, default):
    # A member that the file's class version does not store keeps the default constructor's value.
    value = model.member(name, none_if_missing=True)
    return default if value is None else value


def _signed32(value):
    value = int(value) & _ALL_ONES_32
    return value - (1 << 32) if value >= 1 << 31 else value


def _raw_samples(stored):
    if isinstance(stored, numpy.ndarray):  # read in bulk (_uproot_lists)
        return stored
    return numpy.array([(int(s.member("fTimeBin")), int(s.member("fSample"))) for s in stored if s is not None],
                       dtype=RAW_SAMPLE)


def _trace(stored):
    return records.Trace(values=numpy.asarray(stored.member("fArray"), dtype=numpy.int8),
                         binning=float(stored.member("fBinning")), start=int(stored.member("fStart")),
                         stop=int(stored.member("fStop")))


def _channel(stored):
    if isinstance(stored, records.Channel):  # read in bulk (_uproot_lists)
        return stored
    signal = stored.member("fSignal")
    return records.Channel(
        id=int(_member(stored, "fId", _ALL_ONES_32)),
        signal=records.Signal(gps=int(_member(signal, "fGPSTime", _ALL_ONES_32)),
                              channel=_signed32(_member(signal, "fEChannel", _ALL_ONES_32)),
                              samples=_raw_samples(_member(signal, "fSigSamples", []))),
        windows_on=int(_member(stored, "fWindowsOn", 0)),
        times=[(int(pair.member("first")), _trace(pair.member("second"))) for pair in _member(stored, "fTimes", [])])


def _module(stored):
    if isinstance(stored, records.Module):  # read in bulk (_uproot_lists)
        return stored
    pos = stored.member("fPos", none_if_missing=True)
    return records.Module(
        id=int(_member(stored, "fId", _ALL_ONES_32)),
        raw_samples=_raw_samples(_member(stored, "fSigMap", [])),
        has_t1=bool(_member(stored, "fHasT1", False)),
        integrator=numpy.asarray(_member(stored, "Integrator", []), dtype=numpy.uint16),
        lts=int(_member(stored, "fLTS", 0)),
        mask=int(_member(stored, "fMask", 0)),
        channels=[_channel(c) for c in _member(stored, "fChList", []) if c is not None],
        position=records.Pos(0.0, 0.0, 0.0) if pos is None else records.Pos(
            float(pos.member("X")), float(pos.member("Y")), float(pos.member("Z"))))


def _counter(stored):
    return records.Counter(
        id=int(_member(stored, "fId", _ALL_ONES_32)),
        t3_delay=int(_member(stored, "fT3Delay", _ALL_ONES_32)),
        offset=int(numpy.int8(_member(stored, "fOffset", 0))),
        window=int(_member(stored, "fWindow", 255)),
        active_area=float(_member(stored, "fActiveArea", 0.0)),
        reconstructed_muons=int(_member(stored, "fReconstructedMuons", 0)),
        corrected_muons=int(_member(stored, "fCorrectedMuons", 0)),
        modules=[_module(m) for m in _member(stored, "fModList", []) if m is not None])


def _event(stored, position, key_name):
    trigger = stored.member("fTrigger")
    return records.Event(
        id=position & _ALL_ONES_32,
        utc_time=int(_member(stored, "fUTCtime", 0)),
        utc_date=str(_member(stored, "fUTCdate", "")),
        trigger=records.Trigger(type=int(_member(trigger, "fType", records.NONE)),
                                occupancy_level=int(_member(trigger, "fFoldLevel", 0)),
                                t3_sec=int(_member(trigger, "fT3Sec", 0)),
                                t3_mic=int(_member(trigger, "fT3Mic", 0)),
                                t3_algorithm=key_name,
                                id=key_names.trigger_id(key_name)),
        counters=[_counter(c) for c in _member(stored, "fCtrList", []) if c is not None])
