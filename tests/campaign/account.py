"""What the campaign's reader delivered from a case, held against the intact file it came from."""

import collections
import dataclasses


@dataclasses.dataclass
class Account:
    finished: bool = False
    opened: bool = False
    events: int = 0  # NumberOfEvents()
    next: list = dataclasses.field(default_factory=list)  # (result, name, digest) of every ReadNext
    read: list = dataclasses.field(default_factory=list)  # (result, name, digest) of Read at 1, 2, ...
    runaway: bool = False


def parse(text):
    account = Account()
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "open":
            account.opened = fields[1] == "0"
            account.events = int(fields[2])
        elif fields[0] in ("next", "read") and len(fields) == 5:
            getattr(account, fields[0]).append((int(fields[2]), fields[3], fields[4]))
        elif fields[0] == "runaway":
            account.runaway = True
        elif fields[0] == "done":
            account.finished = True
    return account


@dataclasses.dataclass
class Tally:
    """Events, counted against what the case should give."""

    whole: int = 0  # events the case may give: every key wholly before a cut, every key of a changed file
    delivered: int = 0  # of those, delivered as written (once or more)
    lost: int = 0  # of those, not delivered
    twice: int = 0  # deliveries of an event already delivered
    changed: int = 0  # events delivered as read (result 0) that differ from every event written
    inconsistent: int = 0  # positions where Read and the ReadNext call of that number disagree


def delivered_events(account):
    return [(name, digest) for result, name, digest in account.next if result == 0]


def tally(account, layout, cut=None):
    """For a cut, every key that lies wholly before it must come back once; for changed bytes, every
    event of the file may come back, once. Anything else delivered as read counts as changed."""
    whole = {(key.name, key.digest) for key in layout.keys if cut is None or key.end <= cut}
    seen = collections.Counter(delivered_events(account))
    result = Tally(whole=len(whole))
    for event, times in seen.items():
        if event in whole:
            result.delivered += 1
            result.twice += times - 1
        else:
            result.changed += times
    result.lost = len(whole) - result.delivered
    result.inconsistent = sum(1 for pair in zip(account.next, account.read) if pair[0] != pair[1])
    if account.finished and not account.runaway:
        result.inconsistent += abs(len(account.next) - len(account.read))
    return result
