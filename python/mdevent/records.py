"""The event tree as plain Python objects, for the readers that do without ROOT.

Each class holds the members of its C++ counterpart under the names of their getters (md::Module's
GetLTS() is ``Module.lts``), with the values the getters return: md::Signal::GetChannel() and
md::Trigger::GetId() are signed, md::Counter::GetOffset() is a signed 8-bit value. Samples are numpy
structured arrays of RAW_SAMPLE (fields ``time_bin`` and ``sample``), in stored order; integrator values
and trace values are numpy arrays of uint16 and int8.
"""

from dataclasses import dataclass, field
from typing import List, Tuple

__all__ = ["OCCUPANCY", "T3", "NONE", "RAW_SAMPLE_FIELDS", "Trigger", "Trace", "Signal", "Channel", "Pos",
           "Module", "Counter", "Event"]

# md::Trigger::TriggerType.
OCCUPANCY, T3, NONE = 0, 1, 2

# The fields of a raw sample array, as numpy dtype descriptions (little-endian, whatever the file's).
RAW_SAMPLE_FIELDS = [("time_bin", "<u4"), ("sample", "<u8")]


@dataclass(eq=False)
class Trigger:
    type: int
    occupancy_level: int
    t3_sec: int
    t3_mic: int
    t3_algorithm: str
    id: int


@dataclass(eq=False)
class Trace:
    values: object  # numpy int8 array, one value per bin
    binning: float
    start: int
    stop: int


@dataclass(eq=False)
class Signal:
    gps: int
    channel: int
    samples: object  # numpy array of RAW_SAMPLE_FIELDS


@dataclass(eq=False)
class Channel:
    id: int
    signal: Signal
    windows_on: int
    times: List[Tuple[int, Trace]] = field(default_factory=list)


@dataclass(eq=False)
class Pos:
    x: float
    y: float
    z: float


@dataclass(eq=False)
class Module:
    id: int
    raw_samples: object  # numpy array of RAW_SAMPLE_FIELDS
    has_t1: bool
    integrator: object  # numpy uint16 array
    lts: int
    mask: int
    channels: List[Channel]
    position: Pos


@dataclass(eq=False)
class Counter:
    id: int
    t3_delay: int
    offset: int
    window: int
    active_area: float
    reconstructed_muons: int
    corrected_muons: int
    modules: List[Module]


@dataclass(eq=False)
class Event:
    id: int
    utc_time: int
    utc_date: str
    trigger: Trigger
    counters: List[Counter]
