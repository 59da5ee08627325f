"""Loads libMdEvent into ROOT and declares the file layer to ROOT's interpreter, once per process, so that
ROOT.md and mdevent.md are one and the same whole library, md::File included.

The package's modules that need ROOT take it from here (``from ._library import ROOT, md``), which
imports ROOT and sets the library up. The package itself calls follow_root() when it is imported, which
needs no ROOT: it sets the package up at once when ROOT has been imported already, and otherwise the
moment ROOT is, so that ``ROOT.md.File`` works after ``import mdevent`` whichever of the two came first,
while the modules that do without ROOT still import where ROOT is missing.
"""

import importlib
import importlib.abc
import importlib.util
import os
import sys
import warnings

_HERE = os.path.dirname(os.path.abspath(__file__))


def _import_root():
    with warnings.catch_warnings():
        # PyPI's ROOT wheels announce their alpha stage on every import; it says nothing about this package.
        warnings.simplefilter("ignore", UserWarning)
        import ROOT
    return ROOT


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
    """Loads the project's library `name` (libMdEvent, libMdEventAnalysis, libMdEventTools) from the
    installation's library folder, or else from wherever the dynamic path finds it; ImportError when
    neither has it."""
    ROOT = _import_root()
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
        # While the library registers its dictionary, the interpreter would look its namespace up through
        # the rootmap and try to load the library by its bare name, which fails, with an error line,
        # where the dynamic path does not lead to it: the library being loaded is the one it asks for.
        autoloading = ROOT.gInterpreter.SetClassAutoLoading(0)
        try:
            loaded = ROOT.gSystem.Load(candidate)
        finally:
            ROOT.gInterpreter.SetClassAutoLoading(autoloading)
        if loaded >= 0:
            return
    raise ImportError("mdevent: cannot load " + name + ": tried " + ", ".join(candidates) +
                      "; put the library's folder on LD_LIBRARY_PATH")


def _load_library(ROOT):
    _, include_dir = _installed_layout()
    if include_dir and os.path.isdir(include_dir):
        # The dictionary knows the header folders of the build it came from; an installation elsewhere
        # must tell the interpreter where its own copies are, before the classes are first parsed.
        ROOT.gInterpreter.AddIncludePath(include_dir)
    load_library("libMdEvent")


def _declare_file_layer(ROOT):
    # md::File, what a file name means, the key names and the array copies are not part of the ROOT
    # dictionary (they are never stored), so the interpreter learns them from their headers; the symbols
    # come from the library loaded above.
    for header in ("MdFile.h", "MdFileName.h", "MdKey.h", "MdArrays.h"):
        if not ROOT.gInterpreter.Declare('#include "%s"' % header):
            raise ImportError("mdevent: the interpreter cannot parse %s; add the folder of the installed "
                              "MdEvent headers to ROOT_INCLUDE_PATH" % header)


def _set_up():
    """Loads and declares everything, the first time; sets this module's ROOT and md."""
    if "md" in globals():
        return
    ROOT = _import_root()
    _load_library(ROOT)
    _declare_file_layer(ROOT)
    globals().update(ROOT=ROOT, md=ROOT.md)


def __getattr__(name):
    # ROOT and md are made on first use, so that importing this module (as the package does) needs no ROOT.
    if name in ("ROOT", "md"):
        _set_up()
        return globals()[name]
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def _set_up_package():
    # What the package's first name that needs ROOT does: the library, then the Python conveniences on its
    # classes, so that ROOT.md.File is the class that mdevent.md.File is. A failure here must not become
    # the failure of someone else's `import ROOT`: it is told, and raised again where the package is used.
    try:
        importlib.import_module("._pythonizations", __package__)
    except Exception as error:  # noqa: BLE001 - reported, and met again at the package's first use
        warnings.warn("mdevent: ROOT.md is not set up: %s" % error, RuntimeWarning, stacklevel=3)


class _LoaderThenSetUp(importlib.abc.Loader):
    """ROOT's own loader, which sets the package up once it has run."""

    def __init__(self, loader):
        self._loader = loader

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        self._loader.exec_module(module)
        spec = module.__spec__
        spec.loader = module.__loader__ = self._loader
        _set_up_package()

    def __getattr__(self, name):
        return getattr(self._loader, name)


class _WatchForROOT(importlib.abc.MetaPathFinder):
    """Finds nothing itself: it hands the import of ROOT, the first time it comes, to _LoaderThenSetUp."""

    def find_spec(self, name, path, target=None):
        if name != "ROOT":
            return None
        _stop_watching()
        spec = importlib.util.find_spec("ROOT")
        if spec is not None and spec.loader is not None:
            spec.loader = _LoaderThenSetUp(spec.loader)
        return spec


_watch = _WatchForROOT()


def _stop_watching():
    if _watch in sys.meta_path:
        sys.meta_path.remove(_watch)


def follow_root():
    """Sets the package up now if ROOT has been imported, or else as soon as it is (see the module's text)."""
    if sys.modules.get("ROOT") is not None:
        _set_up_package()
    elif "ROOT" not in sys.modules and _watch not in sys.meta_path:
        # None in sys.modules means that ROOT must not be imported at all.
        sys.meta_path.insert(0, _watch)
