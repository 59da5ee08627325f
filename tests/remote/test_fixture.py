"""The tests' XRootD server and delaying relay from Python (tests/support/xrootd_fixture.py), as the
Python tests that read through a server use them."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xrootd_fixture  # noqa: E402

import ROOT  # noqa: E402


class Fixture(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = xrootd_fixture.server_or_skip()

    def write(self, name):
        path = self.server.path(name)
        out = ROOT.TFile(path, "recreate")
        ROOT.TNamed("answer", "42").Write()
        out.Close()
        self.addCleanup(os.remove, path)
        return self.server.publish(name)

    def read(self, url):
        remote = ROOT.TFile.Open(url)
        self.assertEqual(remote.ClassName(), "TNetXNGFile")
        title = remote.Get("answer").GetTitle()
        remote.Close()
        return title

    def test_root_reads_a_file_through_the_server(self):
        url = self.write("fixture-%d.root" % os.getpid())
        self.assertTrue(url.startswith("root://127.0.0.1:%d//data/" % self.server.port), url)
        self.assertEqual(self.read(url), "42")

    def test_the_relay_delays_every_round_trip(self):
        name = "relayed-%d.root" % os.getpid()
        self.write(name)
        delay = 0.2
        with xrootd_fixture.DelayRelay(self.server.port, delay) as relay:
            started = time.monotonic()
            self.assertEqual(self.read(self.server.url(name, port=relay.port)), "42")
            # Connecting, logging in, opening and reading take several round trips each.
            self.assertGreater(time.monotonic() - started, 3 * delay)


if __name__ == "__main__":
    unittest.main()
