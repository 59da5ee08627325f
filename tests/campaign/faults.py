"""The campaign's files and the faults it puts into them.

Most cases are a recipe over one of the base files: a cut (the first N bytes) or a list of byte
changes (offset, XOR mask). The recipes follow from the seed alone; the base files are written afresh
by every run, and differ between runs only in the few header bytes where ROOT keeps the date and the
file's UUID, so a failing case keeps its bytes as well as its recipe.

The writers' cases are made by running writers: an appending writer (md-acquire --update) killed once
the file has grown by a given number of bytes, and two appending writers started on one file a given
time apart. Where the kill lands depends on the machine, so such a case keeps its bytes when it fails;
what it must give is known all the same, from the files the same writers leave when nothing stops them.
"""

import dataclasses
import os
import random
import shutil
import subprocess


@dataclasses.dataclass
class Key:
    seek: int
    nbytes: int
    keylen: int
    objlen: int
    name: str
    digest: str

    @property
    def end(self):
        return self.seek + self.nbytes


@dataclasses.dataclass
class Layout:
    """Where an intact file keeps its records, as ROOT reports them."""

    size: int
    seek_keys: int
    nbytes_keys: int
    seek_info: int
    nbytes_info: int
    keys: list

    def metadata_ranges(self):
        """The key list and the class descriptions, as (first, end) byte ranges."""
        ranges = [
            (self.seek_keys, self.seek_keys + self.nbytes_keys),
            (self.seek_info, self.seek_info + self.nbytes_info),
        ]
        return [(first, min(end, self.size)) for first, end in ranges if 0 < first < end and first < self.size]


@dataclasses.dataclass
class Base:
    """A file the campaign starts from, and how it was made: a copy of another base (`start`), if any,
    then the command."""

    name: str
    path: str
    command: list
    start: str = None
    layout: Layout = None
    data: bytes = b""


@dataclasses.dataclass
class Case:
    name: str
    stratum: str
    base: str
    cut: int = None  # keep the first `cut` bytes
    changes: list = dataclasses.field(default_factory=list)  # (offset, xor) pairs
    grow: int = None  # an appending writer is killed once the file has grown by this many bytes
    writers: str = None  # two appending writers: "together", or "paused" (the first stopped at `grow` bytes)

    def apply(self, data):
        if self.cut is not None:
            return data[: self.cut]
        changed = bytearray(data)
        for offset, xor in self.changes:
            changed[offset] ^= xor
        return bytes(changed)

    def recipe(self):
        return dataclasses.asdict(self)


def parse_layout(text):
    size = seek_keys = nbytes_keys = seek_info = nbytes_info = 0
    keys = []
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            size, seek_keys, nbytes_keys, seek_info, nbytes_info = (int(f) for f in fields[1:6])
        elif fields[0] == "key":
            keys.append(Key(*(int(f) for f in fields[1:5]), fields[5], fields[6]))
    return Layout(size, seek_keys, nbytes_keys, seek_info, nbytes_info, keys)


# The appending writers: events of the file they append to, and events each appends.
APPEND_BASE_EVENTS = 50
APPENDED_EVENTS = 120
APPEND_SEEDS = {"append-a": 5, "append-b": 6}


def append_command(bin_dir, seed, path):
    acquire = os.path.join(bin_dir, "md-acquire")
    return [acquire, "-q", "--update", "--events", str(APPENDED_EVENTS), "--seed", str(seed), path]


def make_bases(bin_dir, folder, env, cut_events=200):
    """Writes the base files into `folder` and reads each one's layout back; the two that are cut hold
    `cut_events` events. "append" is the file the appending writers start from; "append-a" and
    "append-b" are that file after each of the two appending writers ran to its end."""
    acquire = os.path.join(bin_dir, "md-acquire")
    writer = os.path.join(bin_dir, "md-campaign-writer")
    reader = os.path.join(bin_dir, "md-campaign-reader")
    path = lambda name: os.path.join(folder, name + ".root")
    append = [acquire, "-q", "--events", str(APPEND_BASE_EVENTS), "--seed", "4", path("append")]
    bases = [
        Base("closed", path("closed"), [acquire, "--events", str(cut_events), "--seed", "1", path("closed")]),
        Base("unclosed", path("unclosed"), [writer, "--kill", str(cut_events), "1", path("unclosed")]),
        Base("events40", path("events40"), [acquire, "--events", "40", "--seed", "2", path("events40")]),
        Base("small", path("small200"), [writer, "--small", "200", "3", path("small200")]),
        Base("append", path("append"), append),
    ]
    for name, seed in APPEND_SEEDS.items():
        bases.append(Base(name, path(name), append_command(bin_dir, seed, path(name)), start="append"))
    made = {}
    for base in bases:
        if base.start:
            shutil.copyfile(made[base.start].path, base.path)
        made[base.name] = base
        written = subprocess.run(base.command, env=env, capture_output=True, text=True)
        killed = base.name == "unclosed" and written.returncode == -9
        if written.returncode != 0 and not killed:
            raise RuntimeError(f"{' '.join(base.command)} failed:\n{written.stderr}")
        read = subprocess.run([reader, "--layout", base.path], env=env, capture_output=True, text=True)
        if read.returncode != 0:
            raise RuntimeError(f"{reader} --layout {base.path} failed:\n{read.stderr}")
        base.layout = parse_layout(read.stdout)
        with open(base.path, "rb") as f:
            base.data = f.read()
    return {base.name: base for base in bases}


def cut_points(layout, step, edge_keys):
    """Every `step` percent of the file, both edges of the first keys (and 1 to 3 bytes into each), and
    the start and middle of the key list and of the class descriptions."""
    size = layout.size
    points = {size * percent // 100 for percent in range(step, 100, step)}
    for key in layout.keys[:edge_keys]:
        points.update({key.seek, key.seek + 1, key.seek + 2, key.seek + 3, key.end - 1, key.end})
    for first, end in layout.metadata_ranges():
        points.update({first, (first + end) // 2})
    return sorted(p for p in points if 0 < p < size)


def change_ranges(layout, stratum):
    size = layout.size
    if stratum == "anywhere":
        return [(0, size)]
    if stratum == "first 400":
        return [(0, min(400, size))]
    if stratum == "last 10%":
        return [(size - size // 10, size)]
    if stratum == "key list":
        return layout.metadata_ranges()
    raise ValueError(stratum)


def pick_offsets(rng, ranges, count):
    """`count` distinct offsets, uniform over the union of the ranges."""
    total = sum(end - first for first, end in ranges)
    picked = rng.sample(range(total), min(count, total))
    offsets = []
    for index in picked:
        for first, end in ranges:
            if index < end - first:
                offsets.append(first + index)
                break
            index -= end - first
    return sorted(offsets)


CHANGE_STRATA = ["anywhere", "first 400", "last 10%", "key list"]


def growth_points(bases, count):
    """`count` sizes by which the file has grown when an appending writer is killed or stopped, spread
    over what it appends: the first a byte past the file's end, inside the first appended record."""
    appended = bases["append-a"].layout.size - bases["append"].layout.size
    return [1 + appended * n // (count + 1) for n in range(count)]


def make_cases(bases, seed, changed, small, cut_step, edge_keys, appends=0, writers=0):
    """The whole campaign, in a fixed order that depends only on the arguments."""
    rng = random.Random(seed)
    cases = []
    for base in ("closed", "unclosed"):
        for n, point in enumerate(cut_points(bases[base].layout, cut_step, edge_keys)):
            cases.append(Case(f"cut-{base}-{n:04d}", f"cut {base}", base, cut=point))
    strata = [(stratum, "events40", changed // 4 + (i < changed % 4)) for i, stratum in enumerate(CHANGE_STRATA)]
    strata.append(("small events", "small", small))
    for stratum, base, count in strata:
        ranges = change_ranges(bases[base].layout, "anywhere" if base == "small" else stratum)
        tag = stratum.replace(" ", "").replace("%", "pc")
        for n in range(count):
            offsets = pick_offsets(rng, ranges, rng.randint(1, 8))
            changes = [(offset, rng.randint(1, 255)) for offset in offsets]
            cases.append(Case(f"{tag}-{n:05d}", f"changed {stratum}", base, changes=changes))
    for n, grow in enumerate(growth_points(bases, appends) if appends else []):
        cases.append(Case(f"append-killed-{n:03d}", "killed appending writer", "append", grow=grow))
    # Half the pairs start at once; in the others the first is stopped part of the way while the second
    # runs, so that the second opens the file while the first holds it, whatever the machine's speed.
    paused = growth_points(bases, writers // 2) if writers > 1 else []
    for n in range(writers):
        grow, kind = (paused[n // 2], "paused") if n % 2 else (None, "together")
        cases.append(Case(f"two-writers-{n:03d}", "two appending writers", "append", grow=grow, writers=kind))
    return cases
