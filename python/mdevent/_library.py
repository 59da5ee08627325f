"""Loads libMdEvent into ROOT and declares the file layer to ROOT's interpreter."""

import os
import warnings

with warnings.catch_warnings():
    # PyPI's ROOT wheels announce their alpha stage on every import; it says nothing about this package.
    warnings.simplefilter("ignore", UserWarning)
    import ROOT

_HERE = os.path.dirname(os.path.abspath(__file__))


def _installed_layout():
    """Library and header folders of an installation, or (None, None) when running from the sources.

    The install step writes _layout.py with both folders relative to this package, so that an installed
    tree works wherever it was copied or installed to, whatever prefix the library was configured with.
    """
    try:
        from . import _layout
    except ImportError:
        return None, None
    return (os.path.normpath(os.path.join(_HERE, _layout.LIBRARY_DIR)),
            os.path.normpath(os.path.join(_HERE, _layout.INCLUDE_DIR)))


def load_library(name):
    """Loads the project's library `name` (libMdEvent, libMdEventAnalysis) from the installation's
    library folder, or else from wherever the dynamic path finds it; ImportError when neither has it."""
    library_dir, _ = _installed_layout()
    candidates = []
    if library_dir:
        candidates.append(os.path.join(library_dir, name + ".so"))
    # Otherwise (or if the installation lost its library) the dynamic path decides, as it does for ROOT's
    # own autoloading through the rootmap.
    candidates.append(name)
    for candidate in candidates:
        if candidate.startswith(os.sep) and not os.path.exists(candidate):
            continue
        # 0 loaded now, 1 already loaded (by the rootmap, or an earlier import); negative is a failure.
        if ROOT.gSystem.Load(candidate) >= 0:
            return
    raise ImportError("mdevent: cannot load " + name + ": tried " + ", ".join(candidates) +
                      "; put the library's folder on LD_LIBRARY_PATH")


def _load_library():
    _, include_dir = _installed_layout()
    if include_dir and os.path.isdir(include_dir):
        # The dictionary knows the header folders of the build it came from; an installation elsewhere
        # must tell the interpreter where its own copies are, before the classes are first parsed.
        ROOT.gInterpreter.AddIncludePath(include_dir)
    load_library("libMdEvent")


def _declare_file_layer():
    # md::File, the key names and the array copies are not part of the ROOT dictionary (they are never
    # stored), so the interpreter learns them from their headers; the symbols come from the library loaded
    # above.
    for header in ("MdFile.h", "MdKey.h", "MdArrays.h"):
        if not ROOT.gInterpreter.Declare('#include "%s"' % header):
            raise ImportError("mdevent: the interpreter cannot parse %s; add the folder of the installed "
                              "MdEvent headers to ROOT_INCLUDE_PATH" % header)


_load_library()
_declare_file_layer()

md = ROOT.md
