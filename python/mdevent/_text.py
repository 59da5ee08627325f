"""str(event): the event's line as ``mdevent ls`` prints it, written by the listing's own code.

    >>> print(events[1])
         2  #OCC32#Id:2#Counters:5#      id 2      Occupancy level 32  counters 5

The line comes from libMdEventTools (md::tools::EventRow and FormatRow), which is loaded the first time
an event is printed.
"""

from . import _library

_tools = []  # md.tools, once its library is loaded


def _line(event):
    if not _tools:
        _library.load_library("libMdEventTools")
        _tools.append(_library.ROOT.md.tools)
    tools = _tools[0]
    return str(tools.FormatRow(tools.EventRow(event), False, 0))


def pythonize():
    _library.md.Event.__str__ = _line
