#!/usr/bin/env python3
"""Fault campaign: cuts and changes event files and reads every damaged copy through the library and
through the programs, counting crashes, hangs and the events that come back.

    tests/campaign/campaign.py [--cases N] [--cut-step P] [--jobs J] [--seed S] ...

The same seed gives the same cases. Every case runs each program in a process of its own, killed after
--timeout seconds. Crashing and hanging cases keep their bytes, their recipe and each program's
standard error under OUT/failures/CASE/. The summary goes to standard output (and OUT/summary.json),
progress to standard error. Exit status: 0 when nothing crashed or hung (and, with
--require-recovery, every whole event before every cut came back once and nothing else), 1 otherwise,
2 on bad usage.
"""

import argparse
import concurrent.futures
import dataclasses
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import account  # noqa: E402
import faults  # noqa: E402
import outcome  # noqa: E402
import report  # noqa: E402
import writers  # noqa: E402

KEPT_BYTES = 200  # failing cases whose bytes are kept; the others keep their recipe only


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    option = parser.add_argument
    option("--cases", type=int, default=10000, help="changed copies of the 40-event file (default %(default)s)")
    option("--small", type=int, help="changed copies of the file of small uncompressed events (default: cases / 5)")
    option("--cut-step", type=int, default=1, metavar="P", help="cut both files at every P%% (default %(default)s)")
    option("--cut-events", type=int, default=200, metavar="N", help="events in the cut files (default %(default)s)")
    option("--edge-keys", type=int, default=20, metavar="K", help="cut at the edges of K keys (default %(default)s)")
    option("--appends", type=int, default=30, metavar="N", help="appending writers killed (default %(default)s)")
    option("--writers", type=int, default=20, metavar="N", help="pairs of appending writers (default %(default)s)")
    option("--seed", type=int, default=1, help="seed of the cases (default %(default)s)")
    option("--jobs", type=int, default=os.cpu_count() or 2, help="cases run at once (default: the number of cores)")
    option("--timeout", type=float, default=60, help="seconds a program may take on one case (default %(default)s)")
    option("--memory", type=int, default=3072, metavar="MB", help="memory a program may take (default %(default)s)")
    option("--build", default="build", help="build folder with the programs (default %(default)s)")
    option("--sanitized", metavar="BUILD", help="also run programs of this sanitized build")
    option("--sanitized-programs", default="reader", help="which ones (default %(default)s)")
    option("--programs", default="reader,ls,analyse", help="what reads each case (default %(default)s)")
    option("--out", help="work folder, emptied first (default BUILD/campaign)")
    option("--only", action="append", default=[], metavar="CASE", help="run only the named case (repeatable)")
    option("--require-recovery", action="store_true", help="fail unless every whole event before a cut comes back once")
    args = parser.parse_args(argv)
    counts = (args.cases, args.cut_events, args.appends, args.writers)
    if min(counts) < 0 or min(args.cut_step, args.jobs) < 1 or args.timeout <= 0:
        parser.error("--cases, --cut-events, --appends, --writers must be >= 0; --cut-step, --jobs, --timeout > 0")
    if args.small is None:
        args.small = args.cases // 5
    args.out = os.path.abspath(args.out or os.path.join(args.build, "campaign"))
    return args


def child_environment(build, memory=3072):
    env = dict(os.environ)
    lib = os.path.abspath(os.path.join(build, "lib"))
    env["LD_LIBRARY_PATH"] = lib + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    # Under AddressSanitizer too, an allocation beyond the limit fails as malloc fails (std::bad_alloc)
    # rather than as a report. ROOT's start-up allocations that it never frees are not the campaign's
    # business.
    limits = f"max_allocation_size_mb={memory}:soft_rss_limit_mb={memory}"
    env.setdefault("ASAN_OPTIONS", f"detect_leaks=0:allocator_may_return_null=1:{limits}")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    return env


@dataclasses.dataclass
class Program:
    label: str
    command: list  # the case's file name is appended
    env: dict
    accounts: bool = False  # the campaign's reader, whose account is tallied
    memory: int = 0  # megabytes of address space, 0 for a sanitized program


PROGRAMS = [("reader", "md-campaign-reader", []), ("ls", "mdevent", ["ls"]), ("analyse", "md-analyse", [])]


def chosen_programs(text, option):
    chosen = set(text.split(",")) - {""}
    unknown = chosen - {short for short, _, _ in PROGRAMS}
    if unknown:
        sys.exit(f"campaign: unknown program(s) {', '.join(sorted(unknown))} in {option}")
    return chosen


def programs_to_run(args):
    builds = [(args.build, "", chosen_programs(args.programs, "--programs"))]
    if args.sanitized:
        builds.append((args.sanitized, "+asan", chosen_programs(args.sanitized_programs, "--sanitized-programs")))
    programs = []
    for build, suffix, chosen in builds:
        bin_dir = os.path.abspath(os.path.join(build, "bin"))
        env = child_environment(build, args.memory)
        for short, binary, arguments in PROGRAMS:
            path = os.path.join(bin_dir, binary)
            if short not in chosen:
                continue
            if not os.path.exists(path):
                sys.exit(f"campaign: {path} is missing; build it first")
            label = (binary if short == "reader" else " ".join([binary] + arguments)) + suffix
            memory = 0 if suffix else args.memory
            programs.append(Program(label, [path] + arguments, env, short == "reader" and not suffix, memory))
    return programs


def make_case_file(case, bases, path, args):
    """Leaves the case's file at `path`; the layout and the cut it is held against, and the writers' run
    for the cases that writers make."""
    base = bases[case.base]
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    env = child_environment(args.build, args.memory)
    if case.writers:
        pause = case.grow if case.writers == "paused" else None
        winner, run = writers.two_writers(bin_dir, env, base, path, pause, args.timeout)
        return bases[winner].layout, None, run
    if case.grow is not None:
        size, run = writers.kill_appending_writer(bin_dir, env, base, path, case.grow, args.timeout)
        return bases["append-a"].layout, size, run
    with open(path, "wb") as f:
        f.write(case.apply(base.data))
    return base.layout, case.cut, None


def run_case(case, bases, programs, args):
    folder = os.path.join(args.out, "cases")
    path = os.path.join(folder, case.name + ".root")
    layout, cut, writing = make_case_file(case, bases, path, args)
    runs = {writers.LABEL: writing} if writing else {}
    tally = account.Tally()
    opened = 0
    for program in programs:
        command = outcome.limited(program.command + [path], program.memory)
        run = outcome.run(program.label, command, args.timeout, program.env, cwd=folder)
        if program.accounts:
            got = account.parse(run.stdout)
            if run.verdict == "ok" and not got.finished:
                run.verdict, run.signature = "died", f"exit {run.exit} before the end of the walk"
            tally = account.tally(got, layout, cut)
            opened = int(got.opened)
        runs[program.label] = run
    failed = [run for run in runs.values() if run.verdict != "ok"]
    if failed:
        keep_failure(case, path, runs, args)
    os.remove(path)
    return {
        "name": case.name,
        "stratum": case.stratum,
        "opened": opened,
        "tally": dataclasses.asdict(tally),
        "runs": {label: {"verdict": r.verdict, "exit": r.exit, "signature": r.signature} for label, r in runs.items()},
    }


def keep_failure(case, path, runs, args):
    folder = os.path.join(args.out, "failures", case.name)
    os.makedirs(folder, exist_ok=True)
    kept = len(os.listdir(os.path.join(args.out, "failures")))
    if kept <= KEPT_BYTES:
        shutil.copyfile(path, os.path.join(folder, "case.root"))
    with open(os.path.join(folder, "recipe.json"), "w") as f:
        json.dump({**case.recipe(), "seed": args.seed}, f, indent=1)
    for label, run in runs.items():
        if run.verdict != "ok":
            stem = label.replace(" ", "-")
            with open(os.path.join(folder, stem + ".stderr"), "w") as f:
                f.write(f"verdict {run.verdict}, exit {run.exit}, {run.signature}\n\n{run.stderr}")


class Progress:
    """One line on a terminal, rewritten in place; otherwise a line every tenth of the way, and every five
    minutes."""

    def __init__(self, total):
        self.total, self.done, self.bad = total, 0, 0
        self.start = self.shown = time.monotonic()
        self.tty = sys.stderr.isatty()
        self.next_tenth = 1

    def step(self, result):
        self.done += 1
        self.bad += any(run["verdict"] in report.FAILING for run in result["runs"].values())
        now = time.monotonic()
        if self.tty and (now - self.shown > 0.5 or self.done == self.total):
            self.shown = now
            left = (now - self.start) / self.done * (self.total - self.done)
            end = "\n" if self.done == self.total else ""
            line = f"\rcampaign: {self.done}/{self.total} cases, {self.bad} failing, {left:4.0f} s left "
            print(line, end=end, file=sys.stderr, flush=True)
        elif not self.tty:
            tenth = self.done * 10 // self.total
            if tenth >= self.next_tenth or now - self.shown > 300:
                self.next_tenth, self.shown = tenth + 1, now
                line = f"campaign: {self.done}/{self.total} cases, {self.bad} failing, {now - self.start:.0f} s"
                print(line, file=sys.stderr, flush=True)


def main(argv):
    args = parse_arguments(argv)
    programs = programs_to_run(args)
    shutil.rmtree(args.out, ignore_errors=True)
    for sub in ("bases", "cases"):
        os.makedirs(os.path.join(args.out, sub))
    start = time.monotonic()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    bases = faults.make_bases(bin_dir, os.path.join(args.out, "bases"), child_environment(args.build), args.cut_events)
    cases = faults.make_cases(
        bases, args.seed, args.cases, args.small, args.cut_step, args.edge_keys, args.appends, args.writers
    )
    if args.only:
        cases = [case for case in cases if case.name in args.only]
    progress = Progress(len(cases))
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_case, case, bases, programs, args) for case in cases]
        for future in concurrent.futures.as_completed(futures):
            results.append(future.result())
            progress.step(results[-1])
    order = {case.name: n for n, case in enumerate(cases)}
    results.sort(key=lambda result: order[result["name"]])
    elapsed = time.monotonic() - start
    labels = [program.label for program in programs]
    if any(writers.LABEL in result["runs"] for result in results):
        labels.append(writers.LABEL)
    strata, classes = report.summarise(results, labels)
    heading = f"Fault campaign: seed {args.seed}, {len(cases)} cases, {args.jobs} at a time, {elapsed:.0f} s"
    print(report.render(strata, classes, labels, heading))
    run = {"seed": args.seed, "cases": len(cases), "jobs": args.jobs, "seconds": round(elapsed)}
    report.write_json(os.path.join(args.out, "summary.json"), strata, classes, run)
    bad = report.failures(strata)
    lost = report.cut_faults(strata)
    if bad:
        kept = os.path.join(args.out, "failures")
        print(f"campaign: {bad} crashing or hanging runs; their cases are in {kept}", file=sys.stderr)
    if args.require_recovery and lost:
        print(f"campaign: {lost} events lost, repeated or changed across the cuts and the writers", file=sys.stderr)
    return 1 if bad or (args.require_recovery and lost) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
