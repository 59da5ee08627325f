"""numpy arrays of raw samples, channel matrices and signals, against the same data walked object by
object."""

import unittest

try:
    import numpy
except ImportError:
    raise unittest.SkipTest("numpy is not installed (./dev extras arrays)")

import mdevent
from mdevent import md

STORED = [(7, 1), (2, 1 << 63), (7, 0xFFFFFFFFFFFFFFFF), (0, 0), (3, 0b1010)]


def pairs(samples):
    return [(s.GetTimeBin(), s.GetSample()) for s in samples]


def module_with(stored):
    module = md.Module(1)
    for time_bin, sample in stored:
        module.AddRawSample(time_bin, sample)
    return module


def expected_matrix(stored, bins):
    matrix = numpy.zeros((64, bins), dtype=bool)
    for time_bin, sample in stored:
        if time_bin < bins:
            for bit in range(64):
                matrix[bit, time_bin] |= bool(sample >> bit & 1)
    return matrix


class Arrays(unittest.TestCase):

    def test_raw_samples_and_signals_come_as_structured_arrays_in_list_order(self):
        module = module_with(STORED)
        channel = module.MakeChannel(9)
        for time_bin, sample in STORED:
            channel.GetSignal().AddSample(time_bin, sample)
        for array in (mdevent.raw_sample_array(module), module.RawSampleArray(),
                      mdevent.signal_array(channel), mdevent.signal_array(channel.GetSignal()),
                      channel.SignalArray(), channel.GetSignal().SampleArray()):
            self.assertEqual(array.dtype.names, ("time_bin", "sample"))
            self.assertEqual((array["time_bin"].dtype, array["sample"].dtype), (numpy.uint32, numpy.uint64))
            self.assertEqual([(int(t), int(s)) for t, s in array], STORED)
        self.assertEqual(pairs(mdevent.raw_samples(module)), STORED)

    def test_arrays_are_copies_that_outlive_the_event(self):
        event = md.Event()
        module = event.MakeCounter(1).MakeModule(1)
        module.AddRawSample(4, 40)
        array = mdevent.raw_sample_array(module)
        array["sample"][0] = 41
        self.assertEqual(module.GetSampleAt(4), 40)
        del event, module
        self.assertEqual(int(array["time_bin"][0]), 4)

    def test_empty_lists_give_empty_arrays(self):
        module = md.Module(1)
        self.assertEqual(mdevent.raw_sample_array(module).shape, (0,))
        self.assertEqual(mdevent.channel_matrix(module).shape, (64, 0))
        self.assertEqual(mdevent.signal_array(md.Signal()).shape, (0,))

    def test_channel_matrix_sets_a_cell_per_bit_and_time_bin(self):
        module = module_with(STORED)
        for bins in (None, 8, 3, 0, 20):
            with self.subTest(bins=bins):
                matrix = mdevent.channel_matrix(module, bins)
                self.assertEqual(matrix.dtype, bool)
                expected = expected_matrix(STORED, 8 if bins is None else bins)
                numpy.testing.assert_array_equal(matrix, expected)
                numpy.testing.assert_array_equal(module.ChannelMatrix(bins), expected)
        with self.assertRaises(ValueError):
            mdevent.channel_matrix(module, -1)


if __name__ == "__main__":
    unittest.main()
