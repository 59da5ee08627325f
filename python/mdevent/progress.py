"""Progress bars for the package's long loops, drawn by tqdm where it is installed.

A bar goes to standard error, and only when that is a terminal and the loop has run for a second: a
short loop, a pipe, a log file or a notebook cell's captured output get nothing. Without tqdm the loops
run as they are. Set ``mdevent.progress.enabled = False`` to silence every bar of the package.

This module needs neither ROOT nor tqdm to be imported.
"""

import sys

enabled = True

# A bar appears once a loop has run this long, as the command-line programs do it.
_DELAY_SECONDS = 1.0


def track(iterable, total=None, description=None, unit="event"):
    """``iterable`` itself, or a tqdm bar over it when bars are enabled and tqdm is installed."""
    if not enabled:
        return iterable
    try:
        from tqdm import tqdm
    except ImportError:
        return iterable
    # disable=None: tqdm draws nothing when its stream is not a terminal.
    return tqdm(iterable, total=total, desc=description, unit=unit, file=sys.stderr, disable=None,
                delay=_DELAY_SECONDS, leave=False, dynamic_ncols=True)
