"""Event files behind the tests' XRootD server, through the programs and the Python package: what they
print for a URL is what they print for the same file on the disk, and a URL that cannot be read is one
clear line (an exception naming it in Python), with the result of a local file in the same plight.

MDEVENT_BIN_DIR names the programs, MDEVENT_GOLDEN_DIR the programs' golden output of tests/tools.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xrootd_fixture  # noqa: E402

BIN = os.environ.get("MDEVENT_BIN_DIR", "")
GOLDEN = os.environ.get("MDEVENT_GOLDEN_DIR", "")

# The cases of tests/tools/golden.sh that read one file: its golden file, then the command's arguments.
GOLDEN_CASES = [
    ("ls.txt", ["mdevent", "ls"]),
    ("ls-date.txt", ["mdevent", "ls", "--date"]),
    ("ls.json", ["mdevent", "ls", "--json"]),
    ("dump-event.txt", ["mdevent", "dump", "--level", "event", "-e", ":"]),
    ("dump-all.txt", ["mdevent", "dump", "--level", "all", "-e", "3"]),
    ("dump-counters.json", ["mdevent", "dump", "--json", "--level", "counters", "-e", "3"]),
    ("analyse.txt", ["md-analyse"]),
]


def run(arguments):
    command = [os.path.join(BIN, arguments[0])] + arguments[1:]
    env = dict(os.environ, TZ="UTC")
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)


class Server(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = xrootd_fixture.server_or_skip()
        cls.name = "tools-%d.root" % os.getpid()
        cls.path = cls.server.path(cls.name)
        written = run(["md-acquire", "-q", "--events", "6", "--seed", "7", cls.path])
        assert written.returncode == 0, written.stderr
        cls.url = cls.server.publish(cls.name)

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.path)


class Programs(Server):

    def test_every_listing_and_dump_is_that_of_the_file_on_the_disk(self):
        for golden, arguments in GOLDEN_CASES:
            with self.subTest(golden):
                result = run(arguments + [self.url])
                self.assertEqual(result.returncode, 0, result.stderr)
                # JSON writes "/" as "\/".
                printed = result.stdout.replace(self.url, "events.root")
                printed = printed.replace(self.url.replace("/", "\\/"), "events.root")
                with open(os.path.join(GOLDEN, golden)) as expected:
                    self.assertEqual(printed, expected.read())

    def test_a_parallel_analysis_and_the_check_read_it_as_well(self):
        alone = run(["md-analyse", self.url, self.url])
        parallel = run(["md-analyse", "-j", "2", self.url, self.url])
        self.assertEqual(alone.returncode, 0, alone.stderr)
        self.assertEqual(parallel.returncode, 0, parallel.stderr[-3000:])
        self.assertEqual(parallel.stdout, alone.stdout)
        checked = run(["mdevent", "check", self.url])
        local = run(["mdevent", "check", self.path])
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertEqual(checked.stdout.replace(self.url, self.path), local.stdout)

    def test_merge_and_convert_read_a_url_and_write_a_local_file(self):
        with tempfile.TemporaryDirectory(prefix="mdevent-remote-") as folder:
            merged = os.path.join(folder, "merged.root")
            result = run(["mdevent", "merge", self.url, "-o", merged])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(run(["mdevent", "ls", merged]).stdout, run(["mdevent", "ls", self.path]).stdout
                             .replace(self.path, merged))
            refused = run(["mdevent", "merge", self.path, "-o", self.server.url("merged.root")])
            self.assertEqual(refused.returncode, 1)
            self.assertIn("a URL; files are written only to local paths; nothing written", refused.stderr)

    def test_convert_and_draw_read_a_url_as_the_file(self):
        with tempfile.TemporaryDirectory(prefix="mdevent-remote-") as folder:
            remote_copy = os.path.join(folder, "remote-copy.root")
            local_copy = os.path.join(folder, "local-copy.root")
            for source, copy in ((self.url, remote_copy), (self.path, local_copy)):
                result = run(["mdevent", "convert", "-q", source, "-o", copy])
                self.assertEqual(result.returncode, 0, result.stderr)
            # The copies differ only in the name of their input, which each entry records.
            import ROOT
            frames = [ROOT.RDataFrame("events", copy) for copy in (remote_copy, local_copy)]
            self.assertEqual([frame.Count().GetValue() for frame in frames], [6, 6])
            self.assertEqual(*[list(frame.Take["unsigned int"]("id").GetValue()) for frame in frames])
            pictures = []
            for source, stem in ((self.url, "remote"), (self.path, "local")):
                page = os.path.join(folder, stem + ".png")
                result = run(["mdevent", "draw", "-q", source, "-e", "2", "--width", "400", "--height", "300",
                              "-o", page])
                self.assertEqual(result.returncode, 0, result.stderr)
                pictures.append(os.path.getsize(page) > 0)
            self.assertEqual(pictures, [True, True])

    # Before, the programs looked the name up on the local disk and said "no such file" for every URL.
    def test_a_url_that_cannot_be_read_is_one_clear_line(self):
        folder = "folder-%d" % os.getpid()
        os.mkdir(self.server.path(folder))
        self.addCleanup(os.rmdir, self.server.path(folder))
        every = (["mdevent", "ls"], ["mdevent", "dump"], ["md-analyse"], ["md-analyse", "-j", "2"])
        cases = [
            (self.server.url("no-such-file.root"), "no such file", every),
            (self.server.publish(folder), "a directory, not a file", every),
            # A port that nobody listens on: two tries of five seconds each, for two of them.
            ("root://127.0.0.1:1//data/events.root", "its server does not answer ([FATAL] Connection error)",
             every[::3]),
        ]
        for url, problem, programs in cases:
            for program in programs:
                with self.subTest(url=url, program=program):
                    result = run(program + [url])
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("%s: %s: %s\n" % (program[0], url, problem), result.stderr)
                    self.assertNotIn("TNetXNGFile", result.stderr)


class Python(Server):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        import mdevent
        cls.mdevent = mdevent

    def test_the_events_of_a_url_are_those_of_the_file(self):
        import ROOT
        with self.mdevent.open(self.url) as remote, self.mdevent.open(self.path) as local:
            self.assertEqual(len(remote), 6)
            for a, b in zip(remote, local):
                self.assertEqual(str(ROOT.TBufferJSON.ConvertToJSON(a, a.IsA())),
                                 str(ROOT.TBufferJSON.ConvertToJSON(b, b.IsA())))
            self.assertEqual(remote[-1].GetTrigger().GetT3Algorithm(), local[-1].GetTrigger().GetT3Algorithm())

    def test_a_url_that_cannot_be_read_raises_naming_it(self):
        folder = "py-folder-%d" % os.getpid()
        os.mkdir(self.server.path(folder))
        self.addCleanup(os.rmdir, self.server.path(folder))
        for url, kind in [(self.server.url("no-such-file.root"), FileNotFoundError),
                          (self.server.publish(folder), IsADirectoryError),
                          ("root://127.0.0.1:1//data/events.root", OSError)]:
            with self.subTest(url=url):
                with self.assertRaises(kind) as raised:
                    self.mdevent.open(url)
                self.assertEqual(raised.exception.filename, url)
        with self.assertRaises(OSError) as raised:
            self.mdevent.open(self.server.url("new.root"), "w")
        self.assertIn("a URL", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
