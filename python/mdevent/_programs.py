"""The commands that pip puts on PATH for the programs of an installed wheel (mdevent, md-acquire, ...).

The programs themselves live in the package's bin folder, beside the libraries, and find those and the
root package of site-packages through run paths relative to themselves; a program copied to PATH would
lose them. Each command replaces itself with its program, which then has the arguments, the standard
streams, the signals and the exit status as if it had been started directly. Needs no ROOT.
"""

import os
import sys


def _program_dir():
    from . import _layout  # written by the installation; a source tree has none

    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _layout.BIN_DIR))


def _run(name):
    try:
        program = os.path.join(_program_dir(), name)
    except ImportError:
        sys.exit("%s: this mdevent package is not installed (no _layout.py); build the program instead" % name)
    try:
        os.execv(program, [sys.argv[0], *sys.argv[1:]])
    except OSError as error:
        sys.exit("%s: cannot start %s: %s" % (name, program, error.strerror))


def mdevent():
    _run("mdevent")


def md_acquire():
    _run("md-acquire")


def md_analyse():
    _run("md-analyse")


def md_rdf_analysis():
    _run("md-rdf-analysis")
