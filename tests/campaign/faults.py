"""The campaign's files and the faults it puts into them.

Every case is a recipe over one of four base files: a cut (the first N bytes) or a list of byte
changes (offset, XOR mask). The recipes follow from the seed alone; the base files are written afresh
by every run, and differ between runs only in the few header bytes where ROOT keeps the date and the
file's UUID, so a failing case keeps its bytes as well as its recipe.
"""

import dataclasses
import os
import random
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
    """A file the campaign starts from, and how it was made."""

    name: str
    path: str
    command: list
    layout: Layout = None
    data: bytes = b""


@dataclasses.dataclass
class Case:
    name: str
    stratum: str
    base: str
    cut: int = None  # keep the first `cut` bytes
    changes: list = dataclasses.field(default_factory=list)  # (offset, xor) pairs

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


def make_bases(bin_dir, folder, env, cut_events=200):
    """Writes the four base files into `folder` and reads each one's layout back; the two that are cut
    hold `cut_events` events."""
    acquire = os.path.join(bin_dir, "md-acquire")
    writer = os.path.join(bin_dir, "md-campaign-writer")
    reader = os.path.join(bin_dir, "md-campaign-reader")
    path = lambda name: os.path.join(folder, name + ".root")
    bases = [
        Base("closed", path("closed"), [acquire, "--events", str(cut_events), "--seed", "1", path("closed")]),
        Base("unclosed", path("unclosed"), [writer, "--kill", str(cut_events), "1", path("unclosed")]),
        Base("events40", path("events40"), [acquire, "--events", "40", "--seed", "2", path("events40")]),
        Base("small", path("small200"), [writer, "--small", "200", "3", path("small200")]),
    ]
    for base in bases:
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


def make_cases(bases, seed, changed, small, cut_step, edge_keys):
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
    return cases
