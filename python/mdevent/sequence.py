"""A readable sequence of the events of open files: len(), indexing, slicing, repeated iteration."""

import collections.abc
import operator

from . import progress
from ._library import md
from .selection import Selection


class NoEventError(LookupError):
    """A position of the sequence holds no readable md::Event: another kind of object, no key (a file
    without keys in the middle of a list), or an event ROOT could not read."""


class Events(collections.abc.Sequence):
    """Events at some positions of an EventFile, in the order of those positions.

    Index i is position i + 1 of md::File's sequence (md::File::Read), so ``events[0]`` is the first
    event and carries identifier 1; negative indices count from the end. A slice or a selection is
    another Events over the same file, read only when its events are asked for. Every event handed out
    is a new md.Event that the caller keeps.

    Iterating reads the events in order and can be repeated; it passes over a position that holds no
    event with a RuntimeWarning, where indexing raises NoEventError.
    """

    def __init__(self, source, positions):
        self._source = source
        self._positions = positions

    @property
    def positions(self):
        """The positions (from 1) of md::File's sequence that this sequence reads, in order."""
        return self._positions

    def __len__(self):
        return len(self._positions)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return Events(self._source, self._positions[index])
        try:
            position = self._positions[operator.index(index)]
        except IndexError:
            raise IndexError("event index %d out of range for %d events" % (index, len(self))) from None
        return self._source._read(position)

    def __iter__(self):
        positions = self._positions
        events = self._source._iterate(positions)
        return iter(progress.track(events, total=len(positions), description=self._source._describe()))

    def select(self, trigger=None, occupancy=None, counter=None):
        """The events of this sequence that the choice takes, as another Events, in the words of the
        command line (``mdevent ls --trigger ... --counter ...``):

        ``trigger`` is "T3", "NONE", "OCC" (occupancy, any level), "OCC5" or "OCC3:8" (levels 3 to 8),
        case aside, or an md.Trigger type, or a list of these (any of them); ``occupancy`` is one
        occupancy level or several (``range(3, 9)``, a list) and implies occupancy triggers;
        ``counter`` is a counter's identifier, or a list of them: the events in which one took part.
        Each one given must match. The trigger is read from the key names alone (the writer puts it into
        every one); a counter needs the events read. A word that is none of these raises ValueError.
        """
        wanted = Selection(trigger, occupancy, counter)
        return Events(self._source, self._source._select(self._positions, wanted))

    def __repr__(self):
        return "<mdevent.Events: %d of %s>" % (len(self), self._source._describe())
