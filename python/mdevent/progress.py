"""Progress bars for the package's long loops, drawn by tqdm where it is installed.

A bar goes to standard error, and only when that is a terminal and the loop has run for a second: a
short loop, a pipe, a log file or a notebook cell's captured output get nothing. Without tqdm the loops
run as they are. Set ``mdevent.progress.enabled = False`` to silence every bar of the package.
``dask_progress`` draws Dask's bar by the same rule, and ``route_rdataframe_progress`` makes ROOT's
distributed RDataFrame use it.

This module needs neither ROOT nor tqdm nor Dask to be imported.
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


def _on_terminal():
    return enabled and sys.stderr.isatty()


def dask_progress(futures):
    """Waits for Dask's ``futures``, with Dask's own text bar over them (and what they depend on) drawn as
    the package's bars are: on standard error, and only when that is a terminal. Dask draws it on
    standard output, whatever that is."""
    from distributed import wait
    from distributed.client import futures_of
    from distributed.diagnostics.progress import format_time
    from distributed.diagnostics.progressbar import TextProgressBar

    futures = futures_of(futures)
    if not _on_terminal():
        wait(futures)
        return

    class ErrorStreamBar(TextProgressBar):
        def _draw_bar(self, remaining, all, **kwargs):  # noqa: A002 - Dask's name
            done = (1 - remaining / all) if all else 1.0
            sys.stderr.write("\r[{0:<{1}}] | {2}% Completed | {3}".format(
                "#" * int(self.width * done), self.width, int(100 * done), format_time(self.elapsed)))
            sys.stderr.flush()

        def _draw_stop(self, **kwargs):
            sys.stderr.write("\33[2K\r")  # the line cleared, for what is printed next
            sys.stderr.flush()

    ErrorStreamBar(futures)


def route_rdataframe_progress():
    """Makes ROOT's distributed RDataFrame on Dask show its progress through dask_progress, for the rest of
    the process: ROOT's Dask backend calls Dask's ``progress`` on every run, which writes to standard
    output whatever it is (a pipe, a log file)."""
    try:
        from ROOT._distrdf.Backends.Dask import Backend
    except ImportError:  # no Dask, or a ROOT without distributed RDataFrame: no bar to route
        return
    Backend.progress = dask_progress
