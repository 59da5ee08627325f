"""uproot models of the two stored classes that have no ClassDef: md::Pos and md::Trace<char>.

ROOT writes an object of a class without ClassDef (a foreign class) with the version 0 followed by the
class's 4-byte checksum before its members. uproot skips that checksum only inside a TTree branch, so
the models it builds from a file's class descriptions read those 4 bytes as members. These models read
the layout the library fixes for the two classes, checksum included; check_layouts refuses a file that
describes either class with another layout.
"""

import struct

import numpy
import uproot

from . import _uproot_lists

# The checksums ROOT computes for the layouts read below (tests/model/StoredLayoutTest.cc holds them too).
CHECKSUMS = {"md::Pos": 281127465, "md::Trace<char>": 3869408514}

_POS_MEMBERS = struct.Struct(">ddd")
_TRACE_SCALARS = struct.Struct(">dQQ")
_TRACE_VALUES = uproot.containers.AsVector(True, numpy.dtype("i1"))


def _skip_foreign_checksum(model, cursor):
    if model.instance_version == 0:
        cursor.skip(4)


def _read_pos(self, chunk, cursor, context, file):
    _skip_foreign_checksum(self, cursor)
    self._members["X"], self._members["Y"], self._members["Z"] = cursor.fields(chunk, _POS_MEMBERS, context)


def _read_trace(self, chunk, cursor, context, file):
    _skip_foreign_checksum(self, cursor)
    tobject = file.class_named("TObject", 1)
    self._bases.append(tobject.read(chunk, cursor, context, file, self._file, self._parent, concrete=self.concrete))
    self._members["fArray"] = _TRACE_VALUES.read(chunk, cursor, context, file, self._file, self.concrete)
    self._members["fBinning"], self._members["fStart"], self._members["fStop"] = cursor.fields(
        chunk, _TRACE_SCALARS, context)


def _model(classname, read_members):
    # uproot finds a model by its class name encoded as a Python identifier.
    return type(uproot.model.classname_encode(classname), (uproot.model.Model,), {"read_members": read_members})


_MODELS = {
    "md::Pos": _model("md::Pos", _read_pos),
    "md::Trace<char>": _model("md::Trace<char>", _read_trace),
}


# A channel's timed traces are a vector of these pairs, which ROOT stores member-wise.
_TIMED_TRACE = "pair<unsigned int,md::Trace<char>>"


class _SkipsForeignChecksum:
    """Mixed into a model that uproot builds from the file's description of a class without ClassDef."""

    def hook_before_read_members(self, chunk, cursor, context, file):
        _skip_foreign_checksum(self, cursor)


def _skipping_foreign_checksum(built, file):
    return type(built.__name__, (_SkipsForeignChecksum, built), {})


def _model_built_once(classname, adapt):
    """The dispatcher of a class whose models uproot builds from the file's description: each is built
    once, and `adapt(model, file)` gives the class that reads in its place.

    For a vector stored member-wise uproot asks for the model anew, and compiles one, every time it
    reads such a vector; here the model of the highest version built so far answers that request. The
    timed-trace pairs skip the checksum that ROOT writes when it stores such a vector object by object,
    not member-wise; md::Counter, md::Module and md::Signal read their lists of modules, samples and
    channels in bulk."""

    def new_class(cls, file, version):
        if version == "max" and cls.known_versions:
            return cls.known_versions[max(cls.known_versions)]
        built = uproot.model.DispatchByVersion.new_class.__func__(cls, file, version)
        if not isinstance(built, type) or not issubclass(built, uproot.model.VersionedModel):
            return built
        model = adapt(built, file)
        for known, versioned in list(cls.known_versions.items()):
            if versioned is built:
                cls.known_versions[known] = model
        return model

    return type(uproot.model.classname_encode(classname), (uproot.model.DispatchByVersion,),
                {"known_versions": {}, "new_class": classmethod(new_class)})


def custom_classes():
    """The classes to hand to uproot.open for one file: uproot's own, the two models above and the
    dispatchers of the timed-trace pairs and of the classes with lists read in bulk. uproot adds the models it builds from the file's class
    descriptions, so every file gets classes of its own."""
    classes = dict(uproot.classes)
    classes.update(_MODELS)
    classes[_TIMED_TRACE] = _model_built_once(_TIMED_TRACE, _skipping_foreign_checksum)
    for classname in ("md::Counter", "md::Module", "md::Signal"):
        classes[classname] = _model_built_once(classname, _uproot_lists.bulk_lists)
    return classes


def check_layouts(path, file):
    """Raises ValueError when the opened file (an uproot.ReadOnlyFile) describes md::Pos or
    md::Trace<char> with another layout than the one the models read."""
    for classname, checksum in CHECKSUMS.items():
        description = file.streamer_named(classname)
        if description is not None and description.member("fCheckSum") != checksum:
            raise ValueError("%s: the file describes %s with checksum %d, not %d: a layout this reader does "
                             "not know" % (path, classname, description.member("fCheckSum"), checksum))
