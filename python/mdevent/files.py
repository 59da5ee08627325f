"""Opening event files from Python: mdevent.open and the EventFile it returns."""

import errno
import io
import os
import warnings

from . import progress
from ._library import ROOT, md
from . import _pythonizations  # noqa: F401 - md.File as the package hands it out
from .sequence import Events, NoEventError

_MODES = {"r": md.File.eRead, "w": md.File.eRecreate, "a": md.File.eUpdate}


class EventFileError(OSError):
    """A file that the operating system opens but ROOT does not: not a ROOT file, or damaged beyond what
    ROOT recovers. ``filename`` names it."""

    def __init__(self, filename, reason):
        super().__init__(reason)
        self.filename = filename

    def __str__(self):
        return "%s: %s" % (self.filename, self.args[0])


def open(paths, mode="r"):  # noqa: A001 - mdevent.open, as io.open and gzip.open are named
    """Opens an event file, or several for reading, and returns an EventFile; use it in a ``with``.

    ``paths`` is one path (a str or os.PathLike) or a list of them, read one after the other as a single
    sequence. ``mode`` is "r" (read), "w" (create, replacing any file of that name) or "a" (add events
    to an existing file, or create it). A file that cannot be opened raises FileNotFoundError,
    PermissionError or another OSError naming it (``error.filename``); then nothing stays open.
    """
    return EventFile(paths, mode)


class EventFile(Events):
    """Open event files: a sequence of all their events (see Events) that also writes and closes.

    ``md_file`` is the md.File underneath, for what the C++ interface offers besides.
    """

    def __init__(self, paths, mode="r"):
        if mode not in _MODES:
            raise ValueError("mode must be 'r', 'w' or 'a', not %r" % (mode,))
        names = _names(paths)
        if mode != "r" and len(names) != 1:
            raise ValueError("mode %r writes one file; %d were given" % (mode, len(names)))
        self.names = names
        self.mode = mode
        self.md_file = md.File()
        for name in names:
            try:
                _open_one(self.md_file, name, mode)
            except BaseException:
                self.md_file.Close()
                raise
        self._closed = False
        # A file opened for reading keeps its events; one opened for writing grows with each write.
        self._count = _count_positions(self.md_file) if mode == "r" else None
        self._source = self  # Events.__init__ is not called: the positions of a whole file are its own

    @property
    def _positions(self):
        self._check_open()
        count = self._count if self._count is not None else _count_positions(self.md_file)
        return range(1, count + 1)

    @property
    def closed(self):
        return self._closed

    def write(self, event):
        """Appends an md.Event under its key name and returns the identifier it was given (1, 2, ...)."""
        self._check_open()
        if self.mode == "r":
            raise io.UnsupportedOperation("%s is open for reading, not writing" % self.names[0])
        if self.md_file.Write(event) != md.File.eOk:
            raise OSError("could not write an event to %s" % self.names[0])
        return event.GetId()

    def close(self):
        """Closes every file; raises OSError when ROOT could not write everything out. Closing twice is
        harmless."""
        if self._closed:
            return
        self._closed = True
        if self.md_file.Close() != md.File.eOk:
            raise OSError("ROOT could not write everything to %s" % " ".join(self.names))

    def __enter__(self):
        self._check_open()
        return self

    def __exit__(self, *exception):
        self.close()

    def __repr__(self):
        state = "closed" if self._closed else "%d events" % len(self)
        return "<mdevent.EventFile %s mode=%r, %s>" % (self._describe(), self.mode, state)

    # What the Events views of this file ask of it.

    def _describe(self):
        return " ".join(self.names)

    def _check_open(self):
        if self._closed:
            raise ValueError("I/O operation on closed event file %s" % self._describe())

    def _read(self, position):
        self._check_open()
        event = md.Event()
        result = self.md_file.Read(event, position)
        if result == md.File.eOk:
            return event
        if result == md.File.eFailure:
            raise NoEventError("position %d of %s holds no md::Event" % (position, self._describe()))
        raise IndexError("%s has no position %d" % (self._describe(), position))

    def _iterate(self, positions):
        self._check_open()
        return self._read_each(positions)

    def _read_each(self, positions):
        for position in positions:
            try:
                yield self._read(position)
            except NoEventError:
                self._passed_over(position)

    def _passed_over(self, position):
        warnings.warn("position %d of %s holds no md::Event; passed over" % (position, self._describe()),
                      RuntimeWarning, stacklevel=3)

    def _select(self, positions, wanted):
        self._check_open()
        name = ROOT.std.string()
        event = md.Event() if wanted.needs_event else None
        chosen = []
        for position in progress.track(positions, total=len(positions), description=self._describe()):
            if self.md_file.GetKeyName(position, name) != md.File.eOk or not wanted.matches_key(str(name)):
                continue
            if event is None or (self.md_file.Read(event, position) == md.File.eOk and wanted.matches_event(event)):
                chosen.append(position)
        return tuple(chosen)


def _names(paths):
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    names = []
    for path in paths:
        name = os.fsdecode(os.fspath(path))
        if not name:
            raise ValueError("an empty file name")
        names.append(name)
    if not names:
        raise ValueError("no event file given")
    return names


# What md.File says when it cannot open a file, as the exception Python raises for it.
_PROBLEMS = {"no such file": (FileNotFoundError, errno.ENOENT),
             "a directory, not a file": (IsADirectoryError, errno.EISDIR),
             "no permission to read it": (PermissionError, errno.EACCES),
             "no permission to write it": (PermissionError, errno.EACCES)}


def _open_one(md_file, name, mode):
    # What is checked is what md.File opens (md.LocalPath: a local name is taken literally, "file:" is a
    # URL). The operating system's own error, when there is one, tells more than ROOT's: no such folder,
    # a folder in place of the file. A URL read from elsewhere says what it holds only when it is opened.
    path = str(md.LocalPath(name))
    if path and mode != "r" and not md.IsUrl(name):
        folder = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(folder):
            raise FileNotFoundError(errno.ENOENT, "no such folder for the file", name)
        if os.path.isdir(path):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
    first = md_file.NumberOfPositions() + 1  # where this file's positions start in the sequence
    if md_file.Open(name, _MODES[mode]) != md.File.eOk:
        problem = str(md.LastOpeningProblem())
        if problem in _PROBLEMS:
            kind, number = _PROBLEMS[problem]
            raise kind(number, problem, name)
        what = "a readable ROOT file" if mode == "r" else "a ROOT file that can be written"
        raise EventFileError(name, problem or "not %s (ROOT's message above says why)" % what)
    if mode == "r":
        problem = _copy_problem(md_file, name, first)
        if problem:
            raise EventFileError(name, problem)


def _copy_problem(md_file, name, first):
    """What mdevent ls says of a columnar copy (mdevent convert's output) when `name` is one, else "".
    A file whose first key is an event's is not looked into further."""
    key = ROOT.std.string()
    if md_file.NumberOfPositions() < first or (md_file.GetKeyName(first, key) == md.File.eOk and
                                               md.ParseKeyName(str(key)).fWellFormed):
        return ""
    from ._analysis import md as analysis  # the copy's own rule, in the library that writes copies
    return str(analysis.ColumnarCopyProblem(name))


def _count_positions(md_file):
    """The number of positions of md_file's sequence, as md::File counts them."""
    return md_file.NumberOfPositions()
