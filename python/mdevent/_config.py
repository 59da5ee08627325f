"""mdevent-config: where an installed mdevent keeps what other builds use.

    cmake -DCMAKE_PREFIX_PATH="$(mdevent-config --cmake-prefix)" ...   # then find_package(MdEvent)
    c++ -I"$(mdevent-config --includedir)" ...                         # the headers

Needs no ROOT.
"""

import argparse
import os
import sys

_FOLDERS = {
    "--cmake-prefix": ("PREFIX", "the install prefix, for CMAKE_PREFIX_PATH: find_package(MdEvent) then finds the package"),
    "--cmake-dir": (None, "the folder of MdEventConfig.cmake, for MdEvent_DIR"),
    "--includedir": ("INCLUDE_DIR", "the folder of the headers (MdFile.h), for ROOT_INCLUDE_PATH or -I"),
    "--libdir": ("LIBRARY_DIR", "the folder of the libraries (libMdEvent.so)"),
    "--bindir": ("BIN_DIR", "the folder of the programs"),
}


def folder(option):
    """The absolute folder that `option` (one of the keys of _FOLDERS) names, for this installation."""
    from . import _layout

    here = os.path.dirname(os.path.abspath(__file__))
    if option == "--cmake-dir":
        return os.path.join(folder("--libdir"), "cmake", "MdEvent")
    return os.path.normpath(os.path.join(here, getattr(_layout, _FOLDERS[option][0])))


def _version():
    from importlib import metadata

    try:
        return metadata.version("mdevent")
    except metadata.PackageNotFoundError:
        return "unknown (not installed by pip)"


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="mdevent-config", description="Print the folders of this mdevent installation, one per option given.")
    for option, (_, text) in _FOLDERS.items():
        parser.add_argument(option, action="append_const", const=option, dest="folders", help=text)
    parser.add_argument("--version", action="version", version="mdevent " + _version())
    args = parser.parse_args(argv)
    if not args.folders:
        parser.print_usage(sys.stderr)
        print("mdevent-config: name at least one folder, e.g. --cmake-prefix", file=sys.stderr)
        return 2
    try:
        for option in args.folders:
            print(folder(option))
    except ImportError:
        print("mdevent-config: this mdevent package is not installed (no _layout.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
