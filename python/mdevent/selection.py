"""Which events a selection takes, in the words of the command line's --trigger and --counter.

The writer builds every key name from the event's trigger ("#OCC5#...", "#T3#...", "##..." for none),
so the name tells the trigger without the event being read: md::ParseKeyName reads the name and
md::ParseTriggerChoice the words, as they do for the programs. Which counters took part is known only
from the event itself.
"""

import numbers

from ._library import md

_OCCUPANCY, _T3, _NONE = int(md.Trigger.eOccupancy), int(md.Trigger.eT3), int(md.Trigger.eNone)

# An md.Trigger type stands for the word of its trigger; "occupancy", which the package took before the
# command line's words, is the long form of "OCC".
_WORDS = {_OCCUPANCY: "OCC", _T3: "T3", _NONE: "NONE"}
_ALIASES = {"occupancy": "OCC"}

_ID_LIMIT = 1 << 32  # md::ID is unsigned 32-bit


class Selection:
    """Triggers (any of them), occupancy levels (any of them) and counters (any of them); each kind
    given must match, as the command line's options must."""

    def __init__(self, trigger=None, occupancy=None, counter=None):
        self._choices = [_choice(word) for word in _each(trigger)]
        self._levels = _levels(occupancy)
        if self._levels is not None and any(choice.fType != _OCCUPANCY for choice in self._choices):
            raise ValueError("an occupancy level selects occupancy triggers, not trigger %r" % (trigger,))
        self._counters = [_counter(ident) for ident in _each(counter)]

    def matches_key(self, name):
        """Whether the triggers and levels take a key name in the writer's format; False for any other
        name."""
        key = md.ParseKeyName(name)
        if key.fTriggerType < 0:
            return False
        if self._choices and not any(choice.Takes(key) for choice in self._choices):
            return False
        return self._levels is None or (key.fTriggerType == _OCCUPANCY and key.fLevel in self._levels)

    @property
    def needs_event(self):
        """True when the choice needs the event itself (a counter was asked for)."""
        return bool(self._counters)

    def matches_event(self, event):
        """Whether one of the counters asked for took part in the md.Event."""
        return not self._counters or any(event.HasCounter(ident) for ident in self._counters)


def _each(value):
    """The values of an argument that takes one or several: none, one, or a list, tuple or set of them."""
    if value is None:
        return []
    if isinstance(value, (list, tuple, set, frozenset)):
        return list(value)
    return [value]


def _choice(trigger):
    """The md.TriggerChoice of a word ("T3", "NONE", "OCC", "OCC5", "OCC3:8", case aside) or of an
    md.Trigger type."""
    if isinstance(trigger, numbers.Integral) and not isinstance(trigger, bool) and int(trigger) in _WORDS:
        word = _WORDS[int(trigger)]
    elif isinstance(trigger, str):
        word = _ALIASES.get(trigger.lower(), trigger)
    else:
        raise ValueError("unknown trigger %r: a word (T3, NONE, OCC, OCC5, OCC3:8) or an md.Trigger type"
                         % (trigger,))
    choice = md.TriggerChoice()
    problem = str(md.ParseTriggerChoice(word, choice))
    if problem:
        raise ValueError(problem)
    return choice


def _levels(occupancy):
    """None for any level, else a set of levels: one level, or an iterable of them (a range)."""
    if occupancy is None:
        return None
    if isinstance(occupancy, numbers.Integral):
        return {int(occupancy)}
    try:
        return {int(level) for level in occupancy}
    except (TypeError, ValueError):
        raise ValueError("occupancy must be a level or levels (a range, a list), not %r" % (occupancy,)) from None


def _counter(ident):
    if isinstance(ident, numbers.Integral) and not isinstance(ident, bool) and 0 <= int(ident) < _ID_LIMIT:
        return int(ident)
    raise ValueError("a counter is chosen by its identifier, a whole number from 0 to %d, not %r"
                     % (_ID_LIMIT - 1, ident))
