"""Analyses and columnar copies of many event files at once, on a Dask cluster or in this process.

    from mdevent import distributed

    analysis = distributed.Analysis("ChannelActivity", library="build/lib/libChannelActivity.so")
    result = distributed.analyse(files, analysis, "tcp://scheduler:8786")   # or a dask Client, or None
    result.write("histograms.root")              # result["hitsPerChannel"] is the merged TH1D
    for failure in result.failures:              # what could not be read; the rest was analysed
        print(failure)

    made = distributed.convert(files, "copies/", client)   # copies/run1.columns.root, ...
    print(made.copies, made.failures)

The analysis is C++: a class derived from md::EventAnalysis (EventAnalysis.h), registered under a name
with MD_REGISTER_ANALYSIS, either built into a shared library against the installed package
(``library=``, which Dask sends to the workers) or handed over as source text that each worker's ROOT
interpreter compiles (``code=``). Each worker process loads the library and compiles the code once, on
its first task, and keeps them for every task after; the analysis runs in compiled code, never in Python.
A worker needs this package, ROOT and the files: paths on shared storage, or ``root://`` URLs.

Work is split into tasks by file: one per file, or with ``events_per_task`` ranges of positions of that
many events (the files' keys are counted on the cluster first; a task reads its range in order from its
first position, as a whole file is read). Each task runs a new analysis; its results (histograms, sums)
are merged by name through ROOT's own Merge, on the cluster, as the tasks finish. An input that cannot be
read, a position that holds no event, a task whose worker died: each is reported in ``failures`` and the
rest is done.

Without a client everything runs in this process, task after task: the single-process run that a
cluster's result equals, bin by bin. A bar shows the tasks done on a terminal (see ``mdevent.progress``).

This module imports neither ROOT nor Dask until it is used.
"""

import dataclasses
import hashlib
import os
import threading
import uuid

from . import progress

# Finished tasks merged in one merging task: few enough that results keep moving as tasks finish, many
# enough that merging stays a small part of the scheduler's work.
_MERGE_FAN_IN = 8


# ---- What is asked for ----

@dataclasses.dataclass(frozen=True)
class Analysis:
    """A C++ analysis: the name it is registered under (MD_REGISTER_ANALYSIS) and where it comes from, a
    shared library (``library``, a path on this machine) and/or source text (``code``) that includes
    "EventAnalysis.h". A worker keeps what it loaded or compiled for as long as it lives: after changing
    the library or the code, restart the workers (``client.restart()``)."""

    name: str
    library: str = None
    code: str = None

    def __post_init__(self):
        if not self.library and not self.code:
            raise ValueError("an Analysis needs a library or code that registers %r" % self.name)
        if self.library:
            object.__setattr__(self, "library", os.fspath(self.library))

    @property
    def _key(self):
        code = hashlib.sha256(self.code.encode()).hexdigest() if self.code else ""
        return (self.name, self.library, code)


@dataclasses.dataclass(frozen=True)
class Task:
    """The work of one task: positions ``first`` to ``last`` of ``file`` (from 1; ``last`` 0: to the end)."""

    file: str
    first: int = 1
    last: int = 0

    def __str__(self):
        if self.first == 1 and self.last == 0:
            return self.file
        return "%s, positions %d to %s" % (self.file, self.first, self.last or "the end")


@dataclasses.dataclass(frozen=True)
class Failure:
    """Something that was not done: ``message`` names the input (and the position) and says why."""

    task: Task
    message: str

    def __str__(self):
        return self.message


@dataclasses.dataclass(frozen=True)
class Copy:
    """A columnar copy made: the events of ``task`` in ``output``."""

    task: Task
    output: str
    events: int


class AnalysisResult:
    """The merged results of an analysis: ``objects`` by name (ROOT objects that this result owns),
    ``events`` analysed, ``failures`` (empty when everything was read) and ``tasks`` run."""

    def __init__(self, objects, events, failures, tasks):
        self._list = objects  # a TList that owns the objects, or None when no task made any
        self.objects = {obj.GetName(): obj for obj in objects} if objects is not None else {}
        self.events = events
        self.failures = failures
        self.tasks = tasks

    @property
    def ok(self):
        return not self.failures

    def __getitem__(self, name):
        return self.objects[name]

    def write(self, output):
        """Writes every object, under its name, into a new ROOT file ``output`` (replacing one)."""
        from ._analysis import ROOT

        out = ROOT.TFile.Open(str(output), "RECREATE")
        if not out or out.IsZombie():
            raise OSError("%s: cannot be created" % output)
        try:
            for name, obj in self.objects.items():
                if out.WriteObject(obj, name) <= 0:
                    raise OSError("%s: cannot write %s" % (output, name))
        finally:
            out.Close()
        if out.TestBit(ROOT.TFile.kWriteError):
            raise OSError("%s: cannot be written whole" % output)


class ConversionResult:
    """The columnar copies made (``copies``, in the order of the inputs) and what failed (``failures``).
    A copy is kept when some of its positions could not be read; those positions are in ``failures``."""

    def __init__(self, copies, failures, tasks):
        self.copies = copies
        self.failures = failures
        self.tasks = tasks

    @property
    def ok(self):
        return not self.failures


# ---- Entry points ----

def analyse(files, analysis, client=None, events_per_task=None):
    """Runs ``analysis`` (an Analysis) over every event of ``files`` (a name or a list of them: paths or
    URLs, as every worker reaches them) and returns an AnalysisResult.

    ``client`` is a dask.distributed Client, a scheduler's address ("tcp://HOST:8786"), or None to run in
    this process. ``events_per_task`` splits each file into ranges of that many positions; without it a
    task is a file.
    """
    if not isinstance(analysis, Analysis):
        raise TypeError("analysis must be an mdevent.distributed.Analysis, not %r" % (analysis,))
    # Loaded and compiled here first: a library that does not load or code that does not compile stops
    # the run before any worker spends time on it.
    _prepare(analysis)
    with _Cluster(client) as cluster:
        tasks, failures = split(files, events_per_task, cluster.client)
        shipped = (analysis, None)
        if cluster.client is not None:
            # The analysis (its code) and the library's bytes go to the cluster once, not with every task:
            # as the result of a task of their own, which the scheduler runs again should the workers that
            # hold it die. A worker keeps the library under a name of its own content (see _worker_copy).
            library = None
            if analysis.library:
                with open(analysis.library, "rb") as binary:
                    library = binary.read()
            shipped = cluster.client.submit(_shipment, analysis, library, key="md-analysis-" + uuid.uuid4().hex,
                                            pure=False)
        merged = _Part(tasks=0)
        try:
            # In this process, a part per task; from a cluster, merged there already.
            for part in cluster.run(_analyse_task, tasks, "analysing", shipped=shipped):
                merged = _merge([merged, part])
        finally:
            if cluster.client is not None:
                shipped.release()
    return AnalysisResult(merged.objects, merged.events, failures + merged.failures, merged.tasks)


def convert(files, output, client=None, events_per_task=None, compression=505, force=False):
    """Converts ``files`` into columnar copies (see mdevent.columns), one per task, and returns a
    ConversionResult.

    ``output`` is a folder (a path, which is made when missing, or a ``root://`` URL): the copy of
    ``run7.root`` is ``run7.columns.root`` there, and with ``events_per_task`` the copy of positions 1 to
    1000 is ``run7.1-1000.columns.root``. It may also be a function of a Task that returns the copy's
    name. Each copy equals what ``mdevent convert INPUT -e FIRST:LAST -o COPY`` writes. An existing copy is
    replaced only with ``force``; two tasks never write the same copy. ``compression`` is ROOT's setting
    (505: zstd 5). ``client`` and ``events_per_task`` as for analyse().
    """
    with _Cluster(client) as cluster:
        tasks, failures = split(files, events_per_task, cluster.client)
        names = [_copy_name(output, task) for task in tasks]
        _refuse_shared_copies(tasks, names)
        if not callable(output) and not _is_url(str(output)):
            os.makedirs(os.fspath(output), exist_ok=True)
        parts = cluster.run(_convert_task, list(zip(tasks, names)), "converting", compression=compression,
                            force=force, merge=False)
        copies = []
        for part in parts:
            copies.extend(part.copies)
            failures.extend(part.failures)
    order = {task: i for i, task in enumerate(tasks)}
    copies.sort(key=lambda copy: order[copy.task])
    return ConversionResult(copies, failures, len(tasks))


def split(files, events_per_task=None, client=None):
    """The tasks for ``files``: one per file, or ranges of ``events_per_task`` positions of each, which
    needs every file's keys counted (on the cluster of ``client``, or here). Returns the tasks and the
    Failures of the files that could not be counted."""
    files = [os.fspath(files)] if isinstance(files, (str, bytes, os.PathLike)) else [os.fspath(f) for f in files]
    if not events_per_task:
        return [Task(name) for name in files], []
    if events_per_task < 1:
        raise ValueError("events_per_task must be at least 1, not %r" % (events_per_task,))
    with _Cluster(client) as cluster:
        counts = list(cluster.run(_count_task, [Task(name) for name in files], "counting", merge=False))
    tasks, failures = [], []
    for counted in counts:
        failures.extend(counted.failures)
        for task, positions in counted.counts:
            if positions == 0:
                tasks.append(task)  # nothing to read, but a file all the same: converted, it gives an empty copy
            for first in range(1, positions + 1, events_per_task):
                tasks.append(Task(task.file, first, min(first + events_per_task - 1, positions)))
    order = {name: i for i, name in reversed(list(enumerate(files)))}
    tasks.sort(key=lambda task: (order[task.file], task.first))
    return tasks, failures


# ---- Where the tasks run ----

class _Cluster:
    """A Dask client to run tasks on (made from an address, and closed again, when given one), or none."""

    def __init__(self, client):
        self._own = isinstance(client, str)
        if self._own:
            from dask.distributed import Client

            client = Client(client)
        self.client = client

    def __enter__(self):
        return self

    def __exit__(self, *error):
        if self._own:
            self.client.close()

    def run(self, function, items, description, merge=True, **options):
        """``function(item, **options)`` for every item, each a _Part. In this process they are yielded
        one by one; on a cluster they are merged there as they finish (unless ``merge`` is false) and the
        merged part (or every part) comes back."""
        bar = progress.track(None, total=len(items), description=description, unit="task")
        try:
            if self.client is None:
                for item in items:
                    part = function(item, **options)
                    if bar is not None:
                        bar.update()
                    yield part
            else:
                yield from self._run_on_cluster(function, items, description, merge, bar, options)
        finally:
            if bar is not None:
                bar.close()

    def _run_on_cluster(self, function, items, description, merge, bar, options):
        from dask.distributed import as_completed

        token = uuid.uuid4().hex[:12]
        keys = ["md-%s-%s-%d" % (description, token, i) for i in range(len(items))]
        futures = self.client.map(function, items, key=keys, pure=False, **options)
        tasks = set(keys)
        # What each future's result covers, to report it when that future fails.
        covers = {future.key: [_task_of(item)] for future, item in zip(futures, items)}
        submitted, finished = list(futures), []
        done = as_completed(futures)
        try:
            for future in done:
                if future.key in tasks and bar is not None:
                    bar.update()
                if future.status != "finished":
                    yield _Part.failed(covers[future.key], _died(future))
                elif not merge:
                    yield future.result()
                    future.release()
                else:
                    # Merged on the cluster as they finish, a few at a time: the results stay there until
                    # the last merge, and a failed task loses no other task's results.
                    finished.append(future)
                    if len(finished) >= _MERGE_FAN_IN or (done.is_empty() and len(finished) > 1):
                        merging = self.client.submit(_merge, finished, key="md-merging-%s-%d" % (token, len(submitted)),
                                                     pure=False)
                        covers[merging.key] = [task for f in finished for task in covers[f.key]]
                        submitted.append(merging)
                        done.add(merging)
                        finished = []
            if finished:
                yield finished[0].result()
        finally:
            # Whatever is left when the caller stops early (an interrupt) is not worked on further.
            self.client.cancel(submitted)


def _task_of(item):
    return item[0] if isinstance(item, tuple) else item


def _died(future):
    error = future.exception() if future.status == "error" else None
    if error is None:
        return "the task was %s" % future.status
    # KilledWorker: the task's worker died (a crash, or memory) as often as the scheduler allows.
    return "the task failed on the cluster: %s: %s" % (type(error).__name__, error)


# ---- What a task returns ----

class _Part:
    """What one task, or a merging of tasks, gives back; pickled between the workers and the client."""

    def __init__(self, objects=None, events=0, failures=(), copies=(), counts=(), tasks=1):
        self.objects = objects  # a TList that owns its objects, or None
        self.events = events
        self.failures = list(failures)
        self.copies = list(copies)
        self.counts = list(counts)
        self.tasks = tasks

    @classmethod
    def failed(cls, tasks, why):
        return cls(failures=[Failure(task, "%s: %s" % (task, why)) for task in tasks], tasks=len(tasks))


def _merge(parts):
    """One part that holds all of ``parts``: their objects merged by name through ROOT's Merge."""
    parts = list(parts)
    into = next((part.objects for part in parts if part.objects is not None), None)
    merged = _Part(objects=into, tasks=0)
    for part in parts:
        merged.events += part.events
        merged.failures.extend(part.failures)
        merged.tasks += part.tasks
        if part.objects is not None and part.objects is not into:
            ROOT = _root()
            errors = ROOT.std.ostringstream()
            if not ROOT.md.AnalysisResults.Merge(into, part.objects, errors):
                merged.failures.append(Failure(Task("results"), "cannot merge the results: " + errors.str().strip()))
    return merged


def _failures(task, errors, renamed=None):
    """The Failures in the lines the library wrote on `errors`. Each begins with the name of what failed,
    the input or the copy (written under a temporary name, which `renamed` maps to the copy's own); a
    line that does not is the rest of the one before (ROOT's exceptions tell where they were thrown)."""
    failures = []
    for line in str(errors).splitlines():
        if not line.strip():
            continue
        if renamed:
            line = line.replace(renamed[0], renamed[1])
        if failures and (line[0].isspace() or line.startswith("At:")):
            failures[-1] = Failure(task, failures[-1].message + "\n" + line)
        else:
            failures.append(Failure(task, line))
    return failures


# ---- The tasks, on a worker ----

_prepared = set()
_prepare_lock = threading.Lock()


def _root():
    """ROOT with the analysis library and the headers of what the tasks call, once per process."""
    from . import _library
    from ._analysis import ROOT

    if "library" not in _prepared:
        with _prepare_lock:
            if "library" not in _prepared:
                # An installation's analysis headers, wherever the installed tree went (a wheel, a moved
                # prefix), for these and for the analyses' own #include "EventAnalysis.h".
                _, include_dir = _library._installed_layout()
                if include_dir and os.path.isdir(os.path.join(include_dir, "analysis")):
                    ROOT.gInterpreter.AddIncludePath(os.path.join(include_dir, "analysis"))
                if not ROOT.gInterpreter.Declare('#include "ColumnarRange.h"'):
                    raise ImportError("mdevent: the interpreter cannot parse ColumnarRange.h; add the folder of "
                                      "the installed MdEvent analysis headers to ROOT_INCLUDE_PATH")
                ROOT.gROOT.SetBatch(True)
                # A worker may run several tasks at once, each reading files of its own.
                ROOT.EnableThreadSafety()
                # The runs are long: the worker's event loop (heartbeats, transfers) goes on meanwhile.
                for function in (ROOT.md.RunAnalysis, ROOT.md.ConvertRangeToColumns):
                    function.__release_gil__ = True
                _prepared.add("library")
    return ROOT


def _prepare(analysis, shipped=None):
    """Loads the analysis's library (``shipped``: its bytes, as sent to a worker) and compiles its code in
    this process, once; RuntimeError when they do not give an analysis of that name."""
    ROOT = _root()
    key = analysis._key + (hashlib.sha256(shipped).hexdigest() if shipped else None,)
    if key in _prepared:
        return ROOT
    with _prepare_lock:
        if key in _prepared:
            return ROOT
        if analysis.library:
            library = _worker_copy(analysis.library, shipped) if shipped else analysis.library
            if ROOT.gSystem.Load(library) < 0:
                raise RuntimeError("%s: cannot be loaded as the library of analysis %s" % (library, analysis.name))
        if analysis.code and not ROOT.gInterpreter.Declare(analysis.code):
            raise RuntimeError("the code of analysis %s does not compile (the interpreter's messages are above)"
                               % analysis.name)
        if not ROOT.md.MakeAnalysis(analysis.name):
            known = ", ".join(str(name) for name in ROOT.md.RegisteredAnalyses()) or "none"
            raise RuntimeError("no analysis is registered as %r (MD_REGISTER_ANALYSIS); registered: %s"
                               % (analysis.name, known))
        _prepared.add(key)
    return ROOT


def _worker_copy(library, data):
    """The library's bytes as a file of this worker's, named after their content: a new build of the
    library is a new file, and a file once loaded is never written again (that would crash the process
    that has it mapped)."""
    try:
        from dask.distributed import get_worker

        folder = get_worker().local_directory
    except (ImportError, ValueError):  # not in a worker: the system's temporary folder
        import tempfile

        folder = tempfile.gettempdir()
    name = os.path.join(folder, "mdevent-%s-%s" % (hashlib.sha256(data).hexdigest()[:16], os.path.basename(library)))
    if not os.path.exists(name):
        temporary = "%s.%s.part" % (name, uuid.uuid4().hex[:12])
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, name)
    return name


def _shipment(analysis, library):
    return analysis, library


def _analyse_task(task, shipped):
    analysis, library = shipped
    try:
        ROOT = _prepare(analysis, library)
        results = ROOT.md.AnalysisResults()
        errors = ROOT.std.ostringstream()
        summary = ROOT.md.RunAnalysis(analysis.name, task.file, task.first, task.last, results, errors)
        return _Part(objects=results.Release(), events=int(summary.fEvents), failures=_failures(task, errors.str()))
    except Exception as error:  # a failed task is reported with the others; the rest goes on
        return _Part.failed([task], error)


def _convert_task(item, compression, force):
    task, output = item
    temporary = None
    try:
        ROOT = _root()
        if ROOT.md.IsSameFile(task.file, output):
            return _Part.failed([task], "%s is also the input; the copy must go to another file" % output)
        if not force and _exists(output):
            return _Part.failed([task], "%s exists; not replaced (force=True replaces it)" % output)
        # Written under a temporary name and put in place when done, so that a task cut short (its worker
        # killed, and the task run again elsewhere) leaves no half copy under the copy's name: beside it
        # for a path, in this worker's temporary folder for a URL, from where ROOT copies it to the server.
        temporary = _temporary_name(output)
        errors = ROOT.std.ostringstream()
        summary = ROOT.md.ConvertRangeToColumns(task.file, task.first, task.last, temporary, errors, compression)
        failures = _failures(task, errors.str(), (temporary, output))
        if summary.fPositions == 0 and summary.fStatus != 0:  # nothing of the input could be read
            return _Part(failures=failures)
        if not _is_url(output):
            os.replace(temporary, output)
        elif not ROOT.TFile.Cp(temporary, output, False):
            return _Part(failures=failures + [Failure(task, "%s: the copy cannot be written there" % output)])
        return _Part(failures=failures, copies=[Copy(task, output, int(summary.fEvents))])
    except Exception as error:
        return _Part.failed([task], error)
    finally:
        _remove(temporary)


def _count_task(task):
    try:
        ROOT = _root()
        counted = ROOT.md.File()
        if counted.Open(task.file, ROOT.md.File.eRead) != ROOT.md.File.eOk:
            return _Part(failures=[Failure(task, "%s: cannot be opened as an event file" % task.file)])
        try:
            return _Part(counts=[(task, int(counted.NumberOfPositions()))])
        finally:
            counted.Close()
    except Exception as error:
        return _Part.failed([task], error)


# ---- Names of the copies ----

def _copy_name(output, task):
    if callable(output):
        return os.fspath(output(task))
    base = os.path.basename(task.file.rstrip("/"))
    if base.endswith(".root"):
        base = base[:-len(".root")]
    if task.first != 1 or task.last != 0:
        base += ".%d-%d" % (task.first, task.last)
    folder = os.fspath(output)
    if _is_url(folder):
        return folder.rstrip("/") + "/" + base + ".columns.root"
    return os.path.join(folder, base + ".columns.root")


def _refuse_shared_copies(tasks, names):
    seen = {}
    for task, name in zip(tasks, names):
        if name in seen:
            raise ValueError("%s and %s would both be copied into %s; give the copies other names (output= a "
                             "function of the task)" % (seen[name], task, name))
        seen[name] = task


def _is_url(name):
    """What the library's rule says (md::IsUrl): a scheme://, or file:, is a URL; any other name a path."""
    from ._library import md

    return bool(md.IsUrl(name))


def _exists(name):
    if not _is_url(name):
        return os.path.lexists(name)
    # GetPathInfo asks the URL's server (AccessPathName says "there" to every root:// URL).
    from ._library import ROOT

    return ROOT.gSystem.GetPathInfo(name, ROOT.FileStat_t()) == 0


def _temporary_name(output):
    if _is_url(output):
        import tempfile

        try:
            from dask.distributed import get_worker

            folder = get_worker().local_directory
        except (ImportError, ValueError):  # not in a worker
            folder = tempfile.gettempdir()
    else:
        folder = os.path.dirname(output)
    return os.path.join(folder, ".%s.%s.part" % (os.path.basename(output), uuid.uuid4().hex[:12]))


def _remove(name):
    if name:
        try:
            os.remove(name)
        except FileNotFoundError:
            pass
