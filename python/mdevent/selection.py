"""Which events a trigger selection keeps, judged by their key names.

The writer builds every key name from the event's trigger ("#OCC5#...", "#T3#...", "##..." for none),
so the name tells the trigger without the event being read; md::ParseKeyName reads it.
"""

import numbers

from ._library import md

_OCCUPANCY, _T3, _NONE = int(md.Trigger.eOccupancy), int(md.Trigger.eT3), int(md.Trigger.eNone)

# Trigger words as users write them, and the trigger types they stand for.
_TYPES = {"occ": _OCCUPANCY, "occupancy": _OCCUPANCY, "t3": _T3, "none": _NONE}


class TriggerSelection:
    """A trigger type (or any), and for occupancy triggers a set of levels (or any)."""

    def __init__(self, trigger=None, occupancy=None):
        self.type = _trigger_type(trigger)
        self.levels = _levels(occupancy)
        if self.levels is not None:
            if self.type not in (None, _OCCUPANCY):
                raise ValueError("an occupancy level selects occupancy triggers, not trigger %r" % (trigger,))
            self.type = _OCCUPANCY

    def matches_key(self, name):
        """Whether a key name in the writer's format matches; False for any other name. The name is read
        by md::ParseKeyName, as the command line's --trigger reads it."""
        key = md.ParseKeyName(name)
        if key.fTriggerType < 0:
            return False
        return self._matches(key.fTriggerType, key.fLevel if key.fTriggerType == _OCCUPANCY else None)

    def _matches(self, kind, level):
        if self.type is not None and kind != self.type:
            return False
        return self.levels is None or level in self.levels


def _trigger_type(trigger):
    if trigger is None:
        return None
    if isinstance(trigger, str):
        try:
            return _TYPES[trigger.lower()]
        except KeyError:
            raise ValueError("unknown trigger %r: use 'T3', 'OCC' or 'none'" % trigger) from None
    if isinstance(trigger, numbers.Integral) and int(trigger) in _TYPES.values():
        return int(trigger)
    raise ValueError("unknown trigger %r: use 'T3', 'OCC', 'none' or an md.Trigger type" % (trigger,))


def _levels(occupancy):
    """None for any level, else a set of levels: one level, or an iterable of them (a range)."""
    if occupancy is None:
        return None
    if isinstance(occupancy, numbers.Integral):
        return {int(occupancy)}
    try:
        return {int(level) for level in occupancy}
    except TypeError:
        raise ValueError("occupancy must be a level or levels (a range, a list), not %r" % (occupancy,)) from None
