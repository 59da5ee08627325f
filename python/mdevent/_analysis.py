"""Loads libMdEventAnalysis (the columnar copy and the event picture) beside libMdEvent."""

from . import _library
from ._library import ROOT, md

# The dictionary carries the headers' text, so the functions are known to the interpreter once the
# library is in.
_library.load_library("libMdEventAnalysis")

__all__ = ["ROOT", "md"]
