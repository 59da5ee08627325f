"""The Python conveniences on the C++ classes, applied once, when the package first loads ROOT."""

import os

from . import _parents, _text, arrays, iteration  # noqa: F401 - iteration pythonizes the classes when imported
from ._library import md


def _default_read_mode():
    # md.File("events.root") opens for reading, as File(name) would if C++ gave the mode a default. The
    # C++ constructors stay as they are; only a call with one path and nothing else is completed.
    construct = md.File.__init__

    def __init__(self, *args):
        if len(args) == 1 and isinstance(args[0], (str, os.PathLike)):
            args = (os.fspath(args[0]), md.File.eRead)
        construct(self, *args)

    __init__.__doc__ = construct.__doc__
    md.File.__init__ = __init__


_default_read_mode()
_parents.pythonize()
_text.pythonize()
arrays.pythonize()
