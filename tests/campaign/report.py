"""The campaign's summary: one table of what the reader got back, one of crashes and hangs by program,
and the crash classes with a case that shows each."""

import collections
import json

TALLY_COLUMNS = ["whole", "delivered", "lost", "twice", "changed", "inconsistent"]
# clash: two writers that both wrote, or a writer that failed where it should have written.
FAILING = ("crash", "hang", "died", "clash")
# The strata whose every whole event must come back once, and nothing else: cuts, and what writers left.
RECOVERY_STRATA = ("cut", "killed appending writer", "two appending writers")


def table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]

    def line(row):
        cells = [str(v).ljust(w) if i == 0 else str(v).rjust(w) for i, (v, w) in enumerate(zip(row, widths))]
        return "  ".join(cells)

    return "\n".join([line(header), line(["-" * w for w in widths])] + [line(row) for row in rows])


def new_row(programs):
    row = {"cases": 0, "opened": 0}
    row.update({column: 0 for column in TALLY_COLUMNS})
    row["programs"] = {program: collections.Counter() for program in programs}
    return row


def summarise(results, programs):
    """Totals by stratum (in campaign order) and crash classes, as plain data."""
    strata = collections.OrderedDict()
    classes = collections.OrderedDict()
    for result in results:
        row = strata.setdefault(result["stratum"], new_row(programs))
        row["cases"] += 1
        row["opened"] += result["opened"]
        for column in TALLY_COLUMNS:
            row[column] += result["tally"][column]
        for program, run in result["runs"].items():
            counts = row["programs"][program]
            counts[run["verdict"]] += 1
            counts["exit 0"] += run["verdict"] == "ok" and run["exit"] == 0
            if run["verdict"] in FAILING or run["verdict"] == "memory":
                key = f"{run['verdict']}: {run['signature']}" if run["signature"] else run["verdict"]
                entry = classes.setdefault(key, {"cases": 0, "programs": set(), "example": result["name"]})
                entry["cases"] += 1
                entry["programs"].add(program)
    return strata, classes


def failures(strata):
    return sum(row["programs"][p][v] for row in strata.values() for p in row["programs"] for v in FAILING)


def cut_faults(strata):
    cuts = [row for name, row in strata.items() if name.startswith(RECOVERY_STRATA)]
    return sum(row[column] for row in cuts for column in ("lost", "twice", "changed"))


def render(strata, classes, programs, heading):
    reading = table(
        ["stratum", "cases", "opened"] + TALLY_COLUMNS,
        [[name, row["cases"], row["opened"]] + [row[c] for c in TALLY_COLUMNS] for name, row in strata.items()],
    )

    def cell(counts):
        return f"{counts['crash'] + counts['died'] + counts['clash']}/{counts['hang']}/{counts['exit 0']}"

    runs = table(
        ["stratum"] + programs,
        [[name] + [cell(row["programs"][p]) for p in programs] for name, row in strata.items()],
    )
    parts = [
        heading,
        "",
        "Events through md::File (md-campaign-reader: ReadNext to the end, then Read at every position):",
        reading,
        "  whole: events a case may give (keys wholly before the cut or the kill; every key of a changed file,",
        "  or of what the writer that was not refused appended);",
        "  delivered: of those, delivered as written; lost: not delivered; twice: delivered again;",
        "  changed: delivered as read but unlike every event written; inconsistent: Read(n) unlike ReadNext call n.",
        "",
        "Crashes (signal, sanitizer report, a reader that stopped short; for the writers, both writing or",
        "one failing where it should have written) / hangs / exits with status 0:",
        runs,
        "",
    ]
    if not classes:
        parts.append("No crash and no hang.")
        return "\n".join(parts)
    parts.append("Crash and hang classes (runs, programs, a case that shows it); memory: a sanitized program")
    parts.append("that asked for more than its limit, where the plain one gets std::bad_alloc:")
    for key, entry in sorted(classes.items(), key=lambda item: -item[1]["cases"]):
        parts.append(f"  {entry['cases']:6d}  {', '.join(sorted(entry['programs']))}  {key}  (e.g. {entry['example']})")
    return "\n".join(parts)


def write_json(path, strata, classes, extra):
    data = dict(extra)
    data["strata"] = {}
    for name, row in strata.items():
        plain = {key: value for key, value in row.items() if key != "programs"}
        plain["programs"] = {program: dict(counts) for program, counts in row["programs"].items()}
        data["strata"][name] = plain
    data["classes"] = {key: {**entry, "programs": sorted(entry["programs"])} for key, entry in classes.items()}
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
