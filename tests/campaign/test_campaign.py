"""The campaign's own judgement: a campaign that cannot see a crash, a hang or a lost event proves
nothing."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import account  # noqa: E402
import faults  # noqa: E402
import outcome  # noqa: E402
import writers  # noqa: E402

ROOT_CRASH = """
 *** Break *** segmentation violation
#3  0x00007f in TUnixSystem::StackTrace() () from libCore.so
#4  0x00007f in TUnixSystem::DispatchSignals(ESignals) () from libCore.so
#5  <signal handler called>
#6  0x00007f in TFile::Init(bool) () from libRIO.so
#7  0x00007f in TFile::TFile(char const*, char const*, char const*, int) () from libRIO.so
"""
ASAN_REPORT = """
==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6120 at pc 0x555 bp 0x7ff sp 0x7ff
WRITE of size 57554 at 0x6120 thread T0
    #0 0x555f in read (/build/bin/md-analyse+0x43ca7)
    #1 0x7fe9 in TFile::ReadBuffer(char*, int) (/lib/libRIO.so+0x19ccb1)
"""
UBSAN_REPORT = "/src/MdKey.cc:31:12: runtime error: load of value 100000, which is not a valid value for type 'T'\n"


class Judgement(unittest.TestCase):
    def test_crashes_are_named_by_their_first_frame_outside_the_handlers(self):
        cases = [
            (-11, "", "SIGSEGV"),
            (-6, "terminate called after throwing an instance of 'std::length_error'\n", "uncaught std::length_error"),
            (-6, "free(): invalid next size (normal)\n", "glibc free(): invalid next size (normal)"),
            (-11, ROOT_CRASH, "segmentation violation in TFile::Init(bool)"),
            (1, ASAN_REPORT, "asan heap-buffer-overflow in TFile::ReadBuffer(char*, int)"),
            (0, UBSAN_REPORT, "ubsan /src/MdKey.cc:31: load of value N, which is not a valid value for type 'T'"),
        ]
        for exit_code, stderr, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(outcome.judge(exit_code, False, stderr), ("crash", expected))

    def test_a_sanitized_allocation_beyond_the_limit_is_no_crash(self):
        report = "==1==ERROR: AddressSanitizer: requested allocation size 0x3c0000000 exceeds maximum supported size\n"
        self.assertEqual(outcome.judge(1, False, report)[0], "memory")

    def test_an_ordinary_failure_is_no_crash(self):
        self.assertEqual(outcome.judge(1, False, "Error opening file: x.root\n"), ("ok", ""))

    def test_the_kill_that_ends_a_hang_is_no_crash(self):
        self.assertEqual(outcome.judge(-9, True, ""), ("hang", ""))

    def test_real_processes(self):
        crashed = outcome.run("sh", ["sh", "-c", "kill -SEGV $$"], 10, dict(os.environ))
        self.assertEqual((crashed.verdict, crashed.signature), ("crash", "SIGSEGV"))
        # The program's children belong to the hang too: the whole group goes, so this returns at once.
        hung = outcome.run("sh", ["sh", "-c", "sleep 60 & sleep 60"], 0.5, dict(os.environ))
        self.assertEqual(hung.verdict, "hang")


class WriterJudgement(unittest.TestCase):
    refused = (1, "Error opening file: a.root (another writer has it open for writing)\n", False)
    wrote = (0, "", False)

    def test_one_writer_refused_with_its_line_and_the_other_to_the_end(self):
        self.assertEqual(writers.judge_pair([self.wrote, self.refused]), ("append-a", writers.writer_run("ok", 0)))
        self.assertEqual(writers.judge_pair([self.refused, self.wrote])[0], "append-b")

    def test_two_writers_that_both_wrote_or_a_silent_failure_clash(self):
        for pair in ([self.wrote, self.wrote], [self.wrote, (1, "cannot open\n", False)]):
            with self.subTest(pair=pair):
                self.assertEqual(writers.judge_pair(pair)[1].verdict, "clash")

    def test_a_writer_that_hangs_or_crashes_is_told(self):
        self.assertEqual(writers.judge_pair([self.wrote, (-9, "", True)])[1].verdict, "hang")
        self.assertEqual(writers.judge_pair([(-11, "", False), self.refused])[1].verdict, "crash")


def layout_of(*spans):
    names = [f"#T3#Id:{n + 1}#Counters:1#" for n in range(len(spans))]
    keys = [faults.Key(seek, size, 60, size, names[n], f"d{n}") for n, (seek, size) in enumerate(spans)]
    return faults.Layout(1000, 900, 50, 800, 80, keys)


def account_of(*deliveries):
    lines = [f"next\t{n + 1}\t0\t#T3#Id:{i + 1}#Counters:1#\td{i}" for n, i in enumerate(deliveries)]
    return account.parse("\n".join(["open\t0\t9"] + lines + ["done"]))


class CutTally(unittest.TestCase):
    layout = layout_of((100, 50), (150, 50), (200, 50))

    def test_every_key_before_the_cut_once(self):
        got = account.tally(account_of(0, 1), self.layout, cut=220)
        self.assertEqual((got.whole, got.delivered, got.lost, got.twice, got.changed), (2, 2, 0, 0, 0))

    def test_a_key_cut_short_must_not_come_back(self):
        got = account.tally(account_of(0, 1, 2), self.layout, cut=249)
        self.assertEqual((got.whole, got.lost, got.changed), (2, 0, 1))

    def test_lost_and_repeated_events_are_counted(self):
        got = account.tally(account_of(0, 0), self.layout, cut=250)
        self.assertEqual((got.whole, got.delivered, got.lost, got.twice), (3, 1, 2, 1))


FIFTEEN_KEYS = layout_of(*[(100 + 50 * n, 50) for n in range(15)])


class Cases(unittest.TestCase):
    layout = FIFTEEN_KEYS
    names = ("closed", "unclosed", "events40", "small")
    bases = {name: faults.Base(name, "", [], layout=FIFTEEN_KEYS) for name in names}

    def test_the_same_seed_gives_the_same_cases(self):
        one = faults.make_cases(self.bases, 7, 40, 8, 10, 3)
        self.assertEqual(one, faults.make_cases(self.bases, 7, 40, 8, 10, 3))
        self.assertNotEqual(one, faults.make_cases(self.bases, 8, 40, 8, 10, 3))

    def test_cuts_take_the_edges_of_keys_and_stay_inside_the_file(self):
        points = faults.cut_points(self.layout, 10, 2)
        self.assertTrue({100, 101, 102, 103, 149, 150, 151, 152, 153, 199, 200} <= set(points))
        self.assertTrue(all(0 < p < self.layout.size for p in points))

    def test_changes_stay_in_their_stratum(self):
        for case in faults.make_cases(self.bases, 3, 400, 0, 50, 0):
            if case.cut is not None:
                continue
            if case.stratum == "changed key list":
                self.assertTrue(all(800 <= offset < 950 for offset, _ in case.changes), case)
            if case.stratum == "changed first 400":
                self.assertTrue(all(offset < 400 for offset, _ in case.changes), case)
            self.assertTrue(1 <= len(case.changes) <= 8 and all(1 <= xor <= 255 for _, xor in case.changes))


if __name__ == "__main__":
    unittest.main()
