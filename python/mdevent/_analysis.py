"""Loads libMdEventAnalysis (the columnar copy and the event picture) beside libMdEvent."""

import os

from . import _library
from ._library import ROOT, md


def _load():
    library_dir, _ = _library._installed_layout()
    candidates = []
    if library_dir:
        candidates.append(os.path.join(library_dir, "libMdEventAnalysis.so"))
    candidates.append("libMdEventAnalysis")
    for candidate in candidates:
        if candidate.startswith(os.sep) and not os.path.exists(candidate):
            continue
        # 0 loaded now, 1 already loaded; negative is a failure. The dictionary carries the headers'
        # text, so the functions are known to the interpreter once the library is in.
        if ROOT.gSystem.Load(candidate) >= 0:
            return
    raise ImportError("mdevent: cannot load libMdEventAnalysis: tried " + ", ".join(candidates) +
                      "; put the library's folder on LD_LIBRARY_PATH")


_load()

__all__ = ["ROOT", "md"]
