"""The lists of an event record (modules, channels, raw samples), read in bulk.

uproot reads a vector<md::RawSample*> object by object: for each sample a model, its TObject base, the
checks of both byte counts and an entry in the record's table of references, tens of microseconds a
sample, and a module of md-acquire holds hundreds of samples and 64 channels. The lists that ROOT writes
for md::File are regular, though: after the first element of a record, which names the class, every
stored sample is the same 36 bytes,

    byte count | class reference | byte count, version | TObject: version, id, bits | fSample | fTimeBin

so one numpy view reads a whole list of them. A channel or a module is a few fixed runs of fields
around its lists, read by one loop over its list; the channels without samples and traces, most of a
module's, are alike but for their own fields and are read together, again by one numpy view.

This is done for the layouts it was written for (LAYOUTS, which the file's class descriptions must
carry) and for lists whose every byte count, class reference and version agree with them; any other
list is left to uproot, which reads it object by object. The first element of each class in a record
is read by uproot too, so that its table of references learns the class as ROOT's reading does.
"""

import struct

import numpy
import uproot

from . import records

# The class versions and checksums of the layouts read here (tests/model/StoredLayoutTest.cc pins them).
LAYOUTS = {"md::RawSample": (1, 1940019201), "md::Signal": (1, 3761338224), "md::Channel": (1, 729099685),
           "md::Trace<char>": (1, 3869408514), "pair<unsigned int,md::Trace<char>>": (1, 4189786128),
           "md::Pos": (1, 281127465), "md::Module": (2, 2687196943)}

RAW_SAMPLE = numpy.dtype(records.RAW_SAMPLE_FIELDS)

_BYTE_COUNT = 0x40000000  # set in a byte count, which then holds the number of bytes after it
_CLASS_REFERENCE = 0x80000000  # set in a class tag that refers to a class named earlier in the record
_NEW_CLASS = 0xFFFFFFFF  # the class tag of an element whose class name follows
_REFERENCED = 1 << 4  # TObject's kIsReferenced: a process identifier follows its bits
_MEMBERWISE = 1 << 14  # in a collection's version: its elements are stored member by member

# A stored sample after the first of its class in the record, and its first 16 bytes as two words: the
# element's byte count and class tag, the object's byte count, version and TObject's version.
_STORED_SAMPLE = numpy.dtype([("element", ">u8"), ("object", ">u8"), ("unique_id", ">u4"), ("bits", ">u4"),
                              ("sample", ">u8"), ("time_bin", ">u4")])
_SAMPLE = struct.Struct(">IIIHHIIQI")
_SAMPLE_COUNT = _BYTE_COUNT | (_STORED_SAMPLE.itemsize - 4)
_SAMPLE_OBJECT = (_BYTE_COUNT | (_STORED_SAMPLE.itemsize - 12)) << 32 | 1 << 16 | 1
# Up to this many samples, a loop over them is quicker than numpy's view.
_FEW_SAMPLES = 16

_ELEMENT = struct.Struct(">II")  # byte count, class tag
_VECTOR = struct.Struct(">IHI")  # byte count, version, number of elements
# A channel from its byte count to the number of its signal's samples: the channel's header and TObject,
# the signal's header and TObject, the header of the signal's list.
_CHANNEL_HEAD = struct.Struct(">IHHII" "IHHII" "IHI")
# From the signal's fGPSTime to the number of timed traces: fGPSTime, fEChannel, the channel's fId and
# fWindowsOn, the header of fTimes (stored member-wise) and of its pair class (version 0 and checksum).
_CHANNEL_TAIL = struct.Struct(">IIII" "IH" "HI" "I")
# A trace of fTimes, up to the number of its values: header, version 0 and checksum, TObject, fArray.
_TRACE_HEAD = struct.Struct(">IHI" "HII" "IHI")
_TRACE_TAIL = struct.Struct(">dQQ")  # fBinning, fStart, fStop
# A module up to its raw samples: its header and TObject, fId.
_MODULE_HEAD = struct.Struct(">IHHIII")
_BOOL = struct.Struct(">?")  # fHasT1
_MODULE_MIDDLE = struct.Struct(">IQ")  # fLTS, fMask
_POS = struct.Struct(">IHIddd")  # fPos: header, version 0 and checksum, X, Y, Z

_PAIR_CHECKSUM = LAYOUTS["pair<unsigned int,md::Trace<char>>"][1]
_TRACE_CHECKSUM = LAYOUTS["md::Trace<char>"][1]
_POS_CHECKSUM = LAYOUTS["md::Pos"][1]

_EMPTY_SAMPLES = numpy.empty(0, RAW_SAMPLE)
_EMPTY_SAMPLES.setflags(write=False)


class Irregular(Exception):
    """A list that the bulk reading does not take: uproot reads it instead."""


def _end(count_word, at):
    # Where the object whose byte count starts at `at` ends; a word without the byte count flag has none.
    if not count_word & _BYTE_COUNT:
        raise Irregular()
    return at + 4 + (count_word & ~_BYTE_COUNT)


def _stored_samples(data, at, end, count, tag):
    """The `count` samples stored in data[at:end], each after the first of its class in the record and
    referring to it by `tag`: an array of RAW_SAMPLE, or Irregular."""
    if end - at != count * _STORED_SAMPLE.itemsize:
        raise Irregular()
    samples = numpy.empty(count, RAW_SAMPLE)
    if count <= _FEW_SAMPLES:
        for i in range(count):
            (element_count, element_tag, object_count, version, tobject_version, _, bits, sample,
             time_bin) = _SAMPLE.unpack_from(data, at)
            if element_count != _SAMPLE_COUNT or element_tag != tag or \
                    (object_count << 32 | version << 16 | tobject_version) != _SAMPLE_OBJECT or bits & _REFERENCED:
                raise Irregular()
            samples[i] = (time_bin, sample)
            at += _STORED_SAMPLE.itemsize
        return samples
    stored = numpy.frombuffer(data, _STORED_SAMPLE, count, at)
    if not ((stored["element"] == (_SAMPLE_COUNT << 32 | tag)).all() and (stored["object"] == _SAMPLE_OBJECT).all()
            and not (stored["bits"] & _REFERENCED).any()):
        raise Irregular()
    samples["time_bin"] = stored["time_bin"]
    samples["sample"] = stored["sample"]
    return samples


class _Record:
    """The bytes of the record being read, and what a list read from it needs of uproot's reading."""

    def __init__(self, chunk, cursor, context, file, selffile, parent, classnames):
        self.chunk, self.cursor, self.context = chunk, cursor, context
        self.file, self.selffile, self.parent = file, selffile, parent
        self.data = chunk.get(chunk.start, chunk.stop, cursor, context)
        self._classnames = classnames  # the file's classes read here -> their names
        self._tags = {}  # class tag -> the name of the class it refers to, for the tags seen

    def offset(self):
        return self.cursor.index - self.chunk.start

    def move_to(self, offset):
        self.cursor.move_to(offset + self.chunk.start)

    def refers_to(self, tag, classname):
        """Whether a class tag refers to the class of that name, named earlier in the record."""
        known = self._tags.get(tag)
        if known is None:
            if not tag & _CLASS_REFERENCE or tag == _NEW_CLASS:
                return False
            known = self._classnames.get(self.cursor.refs.get(tag & ~_CLASS_REFERENCE))
            if known is None:
                return False
            self._tags[tag] = known
        return known == classname

    def read_element(self, offset):
        """The element at `offset`, read by uproot; returns it and the offset after it."""
        self.move_to(offset)
        element = uproot.deserialization.read_object_any(self.chunk, self.cursor, self.context, self.file,
                                                         self.selffile, self.parent)
        if element is None:
            raise Irregular()
        return element, self.offset()

    def samples(self, at, end, count):
        """The raw samples of a list's `count` elements in [at, end), as an array of RAW_SAMPLE."""
        if count == 0:
            if at != end:
                raise Irregular()
            return _EMPTY_SAMPLES
        tag = _ELEMENT.unpack_from(self.data, at)[1]
        if self.refers_to(tag, "md::RawSample"):
            return _stored_samples(self.data, at, end, count, tag)
        # The first sample of the record names the class, and uproot reads it.
        first, at = self.read_element(at)
        samples = numpy.empty(count, RAW_SAMPLE)
        samples[0] = (first.member("fTimeBin"), first.member("fSample"))
        if count > 1:
            tag = _ELEMENT.unpack_from(self.data, at)[1]
            if not self.refers_to(tag, "md::RawSample"):
                raise Irregular()
            samples[1:] = _stored_samples(self.data, at, end, count - 1, tag)
        elif at != end:
            raise Irregular()
        return samples


def _vector(data, at):
    """The byte count, version and size of a collection stored at `at` (not member-wise): its end, the
    offset of its first element and its number of elements."""
    count_word, version, size = _VECTOR.unpack_from(data, at)
    if version & _MEMBERWISE:
        raise Irregular()
    return _end(count_word, at), at + _VECTOR.size, size


def read_raw_samples(record):
    """A vector<md::RawSample*> at the record's cursor, as an array of RAW_SAMPLE; the cursor moves past it."""
    end, first, size = _vector(record.data, record.offset())
    samples = record.samples(first, end, size)
    record.move_to(end)
    return samples


def _trace(data, at):
    """The md::Trace<char> stored at `at` as an element of a member-wise fTimes: a records.Trace and
    the offset after it."""
    (count_word, version, checksum, tobject_version, _, bits, array_word, _, size) = _TRACE_HEAD.unpack_from(data, at)
    end = _end(count_word, at)
    values_at = at + _TRACE_HEAD.size
    if version != 0 or checksum != _TRACE_CHECKSUM or tobject_version != 1 or bits & _REFERENCED or \
            _end(array_word, at + 20) != values_at + size:
        raise Irregular()
    values = numpy.frombuffer(data, numpy.int8, size, values_at).copy()
    binning, start, stop = _TRACE_TAIL.unpack_from(data, values_at + size)
    if values_at + size + _TRACE_TAIL.size != end:
        raise Irregular()
    return records.Trace(values=values, binning=binning, start=start, stop=stop), end


def _signed32(value):
    return value - (1 << 32) if value >= 1 << 31 else value


def _channel(record, at, end):
    """The channel stored in [at, end) (its object, after the element's byte count and class tag), as a
    records.Channel."""
    data = record.data
    (channel_word, channel_version, tobject_version, _, bits,
     signal_word, signal_version, signal_tobject_version, _, signal_bits,
     samples_word, samples_version, size) = _CHANNEL_HEAD.unpack_from(data, at)
    if channel_version != 1 or tobject_version != 1 or bits & _REFERENCED or signal_version != 1 or \
            signal_tobject_version != 1 or signal_bits & _REFERENCED or samples_version & _MEMBERWISE or \
            _end(channel_word, at) != end:
        raise Irregular()
    signal_end = _end(signal_word, at + 16)
    samples_end = _end(samples_word, at + 32)
    samples = record.samples(at + _CHANNEL_HEAD.size, samples_end, size)
    (gps, electronic_channel, ident, windows_on, times_word, times_version, pair_version, checksum,
     count) = _CHANNEL_TAIL.unpack_from(data, samples_end)
    if samples_end + 8 != signal_end or _end(times_word, samples_end + 16) != end or \
            not times_version & _MEMBERWISE or pair_version != 0 or checksum != _PAIR_CHECKSUM:
        raise Irregular()
    times = []
    next_at = samples_end + _CHANNEL_TAIL.size
    if count:
        firsts = numpy.frombuffer(data, ">u4", count, next_at).tolist()
        next_at += 4 * count
        for first in firsts:
            trace, next_at = _trace(data, next_at)
            times.append((first, trace))
    if next_at != end:
        raise Irregular()
    return records.Channel(id=ident, signal=records.Signal(gps=gps, channel=_signed32(electronic_channel),
                                                           samples=samples),
                           windows_on=windows_on, times=times)


# A channel without samples and without traces, as its list stores it: the fields of its own, at their
# offsets in the element, and the element's size. Every other byte of such an element is the same in
# every one of them.
_PLAIN_CHANNEL = numpy.dtype({"names": ["unique_id", "bits", "signal_unique_id", "signal_bits", "gps",
                                        "electronic_channel", "id", "windows_on"],
                              "formats": [">u4"] * 8, "offsets": [16, 20, 32, 36, 50, 54, 58, 62], "itemsize": 82})
_PLAIN_OWN = numpy.zeros(_PLAIN_CHANNEL.itemsize, bool)
for _name in _PLAIN_CHANNEL.names:
    _PLAIN_OWN[_PLAIN_CHANNEL.fields[_name][1]:_PLAIN_CHANNEL.fields[_name][1] + 4] = True
_PLAIN_SHARED = ~_PLAIN_OWN
del _name


def _plain_channels(data, offsets, template):
    """The plain channels whose elements start at `offsets`, each the same bytes as `template` (a plain
    channel read field by field) but for its own fields: a list of records.Channel."""
    rows = data[numpy.asarray(offsets)[:, None] + numpy.arange(_PLAIN_CHANNEL.itemsize)]
    if not (rows[:, _PLAIN_SHARED] == template[_PLAIN_SHARED]).all():
        raise Irregular()
    fields = rows.view(_PLAIN_CHANNEL)[:, 0]
    if ((fields["bits"] | fields["signal_bits"]) & _REFERENCED).any():
        raise Irregular()
    channel, signal = records.Channel, records.Signal
    # By position, which takes half the time of keywords: Channel(id, signal, windows_on, times) and
    # Signal(gps, channel, samples), as records defines them.
    return [channel(ident, signal(gps, electronic - (1 << 32) if electronic >= 1 << 31 else electronic,
                                  _EMPTY_SAMPLES), windows_on, [])
            for ident, gps, electronic, windows_on in zip(fields["id"].tolist(), fields["gps"].tolist(),
                                                          fields["electronic_channel"].tolist(),
                                                          fields["windows_on"].tolist())]


def read_channels(record):
    """A vector<md::Channel*> at the record's cursor, as a list of records.Channel (and uproot's model of
    the first channel of the record, which names the class); the cursor moves past it.

    The channels without samples and traces, most of them in a module of md-acquire, are read together
    once one of them has been read field by field."""
    data = record.data
    end, at, size = _vector(data, record.offset())
    channels = []
    plain_at, plain_index, template, channel_tag = [], [], None, None
    for index in range(size):
        element_word, tag = _ELEMENT.unpack_from(data, at)
        after = _end(element_word, at)
        if tag != channel_tag and not record.refers_to(tag, "md::Channel"):
            channel, next_at = record.read_element(at)
            if next_at != after:
                raise Irregular()
        elif after - at == _PLAIN_CHANNEL.itemsize and template is not None:
            plain_at.append(at)
            plain_index.append(index)
            channel = None
        else:
            channel_tag = tag
            channel = _channel(record, at + _ELEMENT.size, after)
            if after - at == _PLAIN_CHANNEL.itemsize:
                template = data[at:after]
        channels.append(channel)
        at = after
    if at != end:
        raise Irregular()
    if plain_at:
        for index, channel in zip(plain_index, _plain_channels(data, plain_at, template)):
            channels[index] = channel
    record.move_to(end)
    return channels


def _module(record, at, end):
    """The module stored in [at, end) (its object, after the element's byte count and class tag), as a
    records.Module, when each of its channels can be read in bulk too."""
    data = record.data
    module_word, version, tobject_version, _, bits, ident = _MODULE_HEAD.unpack_from(data, at)
    if version != 2 or tobject_version != 1 or bits & _REFERENCED or _end(module_word, at) != end:
        raise Irregular()
    samples_end, first, size = _vector(data, at + _MODULE_HEAD.size)
    raw_samples = record.samples(first, samples_end, size)
    (has_t1,) = _BOOL.unpack_from(data, samples_end)
    integrator_end, first, size = _vector(data, samples_end + 1)
    if first + 2 * size != integrator_end:
        raise Irregular()
    integrator = numpy.frombuffer(data, ">u2", size, first).astype(numpy.uint16)
    lts, mask = _MODULE_MIDDLE.unpack_from(data, integrator_end)
    record.move_to(integrator_end + _MODULE_MIDDLE.size)
    channels = read_channels(record)
    if not all(isinstance(channel, records.Channel) for channel in channels):
        raise Irregular()  # the record's first channel, which uproot read
    pos_at = record.offset()
    pos_word, pos_version, checksum, x, y, z = _POS.unpack_from(data, pos_at)
    if pos_version != 0 or checksum != _POS_CHECKSUM or _end(pos_word, pos_at) != pos_at + _POS.size or \
            pos_at + _POS.size != end:
        raise Irregular()
    return records.Module(id=ident, raw_samples=raw_samples, has_t1=has_t1, integrator=integrator, lts=lts,
                          mask=mask, channels=channels, position=records.Pos(x, y, z))


def read_modules(record):
    """A vector<md::Module*> at the record's cursor, as a list of records.Module (and uproot's model of
    the first module of the record, which names the class); the cursor moves past it."""
    data = record.data
    end, at, size = _vector(data, record.offset())
    modules = []
    for _ in range(size):
        element_word, tag = _ELEMENT.unpack_from(data, at)
        after = _end(element_word, at)
        if record.refers_to(tag, "md::Module"):
            module = _module(record, at + _ELEMENT.size, after)
        else:
            module, next_at = record.read_element(at)
            if next_at != after:
                raise Irregular()
        modules.append(module)
        at = after
    if at != end:
        raise Irregular()
    record.move_to(end)
    return modules


class _BulkList(uproot.containers.AsVector):
    """A vector<md::RawSample*> or vector<md::Channel*> member, read in bulk where its list is regular,
    else by uproot (AsVector) as before."""

    def __init__(self, values, read):
        super().__init__(True, values)
        self._read_bulk = read
        self._classnames = None

    def read(self, chunk, cursor, context, file, selffile, parent, header=True):
        start = cursor.index
        if self._classnames is None:
            self._classnames = {file.class_named(name): name
                                for name in ("md::RawSample", "md::Channel", "md::Module")}
        try:
            return self._read_bulk(_Record(chunk, cursor, context, file, selffile, parent, self._classnames))
        except (Irregular, struct.error, ValueError, IndexError, uproot.deserialization.DeserializationError):
            cursor.move_to(start)
            return super().read(chunk, cursor, context, file, selffile, parent, header)


# Each list read in bulk, the function that reads it, and the classes whose layouts it reads.
_SAMPLE_CLASSES = ("md::RawSample",)
_CHANNEL_CLASSES = _SAMPLE_CLASSES + ("md::Signal", "md::Channel", "md::Trace<char>",
                                      "pair<unsigned int,md::Trace<char>>")
_BULK_LISTS = {
    "std::vector<md::RawSample*>": (read_raw_samples, _SAMPLE_CLASSES),
    "std::vector<md::Channel*>": (read_channels, _CHANNEL_CLASSES),
    "std::vector<md::Module*>": (read_modules, _CHANNEL_CLASSES + ("md::Pos", "md::Module")),
}


def _described_as_read_here(file, classnames):
    """Whether the file describes each of these classes as LAYOUTS has it."""
    for name in classnames:
        version, checksum = LAYOUTS[name]
        description = file.streamer_named(name, version)
        if description is None or description.member("fCheckSum") != checksum:
            return False
    return True


def bulk_lists(model, file):
    """`model` (uproot's model of md::Counter, md::Module or md::Signal for `file`) with its lists of
    modules, channels and samples read in bulk, each where the file describes the classes of its
    elements as they are read here; the model itself when none is."""
    replaced = {}
    for name, container in vars(model).items():
        if name.startswith("_stl_container") and container.typename in _BULK_LISTS:
            read, classnames = _BULK_LISTS[container.typename]
            if _described_as_read_here(file, classnames):
                replaced[name] = _BulkList(container.values, read)
    return type(model.__name__, (model,), replaced) if replaced else model
