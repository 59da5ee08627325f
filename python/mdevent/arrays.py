"""numpy arrays of a module's raw samples and of a channel's signal, each made by one call into C++.

Walking samples one md.RawSample at a time costs a Python round trip per sample; these functions have
the library copy a whole module (md::Arrays, MdArrays.h) into an array that numpy allocated, so a module
of a few hundred samples costs about as much as one sample did. The arrays are copies: they stay valid
after the event is gone, and changing them does not change the event.

    samples = mdevent.raw_sample_array(module)     # structured: samples["time_bin"], samples["sample"]
    hits = mdevent.channel_matrix(module)          # bool, 64 x time bins: hits[bit, time_bin]
    signal = mdevent.signal_array(channel)         # the same structure as raw samples
"""

import cppyy

from ._library import md

try:
    import numpy
except ImportError:  # the rest of the package works without numpy
    numpy = None

if numpy is not None:
    SAMPLE_DTYPE = numpy.dtype([("time_bin", numpy.uint32), ("sample", numpy.uint64)], align=True)
    """One (time bin, 64-bit sample) pair; the C++ side writes md::SampleRecord, of the same layout."""
    if SAMPLE_DTYPE.itemsize != 16 or SAMPLE_DTYPE.fields["sample"][1] != 8:
        raise ImportError("mdevent: numpy lays out (uint32, uint64) records unlike md::SampleRecord")

CHANNELS = int(md.Arrays.kChannels)
"""Rows of a channel matrix: one per bit of a raw sample."""

_as_records = cppyy.ll.cast["md::SampleRecord*"]
_raw_samples = md.Arrays.RawSamples
_samples = md.Arrays.Samples
_time_bins = md.Arrays.TimeBins
_channel_matrix = md.Arrays.ChannelMatrix


def _require_numpy():
    if numpy is None:
        raise ImportError("mdevent's arrays need numpy: ./dev extras arrays, or pip install numpy")


def _records(fill, source, count):
    # The buffer is made here, contiguous and of exactly `count` records, which is what the C++ side is
    # told it may write: no array of a caller's ever reaches the pointer cast.
    records = numpy.empty(count, SAMPLE_DTYPE)
    written = fill(source, _as_records(records.ctypes.data), count)
    if written != count:  # the source changed size between the two calls
        raise RuntimeError("mdevent: %d samples copied where %d were counted" % (written, count))
    return records


def raw_sample_array(module):
    """The raw samples of an md.Module, in list order, as a structured array of SAMPLE_DTYPE."""
    _require_numpy()
    return _records(_raw_samples, module, module.RawSamplesSize())


def signal_array(channel_or_signal):
    """The samples of an md.Signal (or of an md.Channel's signal), in list order, as a structured array
    of SAMPLE_DTYPE: ``array["time_bin"]`` and ``array["sample"]`` are its two columns."""
    _require_numpy()
    signal = channel_or_signal
    if isinstance(channel_or_signal, md.Channel):
        signal = channel_or_signal.GetSignal()
    return _records(_samples, signal, signal.Size())


def channel_matrix(module, bins=None):
    """A boolean CHANNELS x ``bins`` matrix of an md.Module's raw samples: ``matrix[b, t]`` is True when
    bit b is set in a raw sample at time bin t. ``bins`` defaults to one past the largest time bin, so
    that every sample is in; with a smaller ``bins``, samples at later time bins are left out. Giving it
    keeps matrices of several modules the same shape."""
    _require_numpy()
    if bins is None:
        bins = _time_bins(module)
    bins = int(bins)
    if bins < 0:
        raise ValueError("bins must not be negative, not %d" % bins)
    matrix = numpy.empty((CHANNELS, bins), dtype=bool)
    if bins:  # cppyy cannot pass an empty bool array (it fails while reporting that it cannot)
        _channel_matrix(module, matrix, bins)
    return matrix


def pythonize():
    """The same functions as methods of the classes."""
    md.Module.RawSampleArray = raw_sample_array
    md.Module.ChannelMatrix = channel_matrix
    md.Signal.SampleArray = signal_array
    md.Channel.SignalArray = signal_array
