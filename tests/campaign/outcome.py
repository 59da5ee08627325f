"""Running one program on one case, and telling a crash or a hang from an ordinary result."""

import dataclasses
import os
import re
import signal
import subprocess
import threading

# What a sanitizer, the C++ runtime, glibc or ROOT's own signal handler leave on standard error when
# the process is going down; ROOT's handler may also end the process itself after its stack trace.
CRASH_MARKERS = [
    (re.compile(r"ERROR: AddressSanitizer: ([\w-]+)"), "asan"),
    (re.compile(r"ERROR: LeakSanitizer"), "lsan"),
    (re.compile(r"runtime error: (.*)"), "ubsan"),
    (re.compile(r"terminate called after throwing an instance of '([^']*)'"), "uncaught"),
    (re.compile(r"^((?:\w+\(\): |double free |corrupted )[^\n]*)$", re.M), "glibc"),
    (re.compile(r"\*\*\* Break \*\*\* ([^\n]*)"), "root"),
]
FRAME = re.compile(r"^\s*#\d+\s+0x[0-9a-f]+\s+in\s+(.+?)(?:\s+\(|\s+/|\s+from\s|$)", re.M)
UBSAN_PLACE = re.compile(r"([^\s:]+:\d+):\d+: runtime error")
NOT_THE_CULPRIT = re.compile(
    r"^(__asan|__interceptor|___interceptor|__sanitizer|__ubsan|__GI_|__libc|__pthread|raise|abort|"
    r"std::terminate|__cxa|__gnu_cxx::__verbose|__wait4|do_system|TUnixSystem|<signal handler|"
    r"__waitpid|waitpid|operator new|operator delete|malloc|free|memcpy|memmove|read$|pread|fuzzer::|"
    r"__pthread_kill|std::__throw|__cxxabiv1)"
)


@dataclasses.dataclass
class Run:
    program: str
    verdict: str  # ok, crash, hang, died (a reader that ended without finishing its account)
    exit: int  # exit status, or minus the signal
    signature: str = ""
    stdout: str = ""
    stderr: str = ""


def culprit(stderr, after=None):
    """The first frame of a stack trace that is not the sanitizer, libc or a signal handler."""
    text = stderr
    if after and after in text:
        text = text[text.index(after) :]
    for match in FRAME.finditer(text):
        function = match.group(1).strip()
        if not NOT_THE_CULPRIT.match(function):
            return function
    return ""


def signature(exit_code, stderr):
    """A short name of the crash, the same for every case that crashes the same way."""
    for pattern, kind in CRASH_MARKERS:
        match = pattern.search(stderr)
        if not match:
            continue
        if kind == "ubsan":
            place = UBSAN_PLACE.search(stderr)
            what = re.sub(r"-?\d+", "N", match.group(1))[:90]
            return f"ubsan {place.group(1) if place else ''}: {what}"
        if kind == "root":
            where = culprit(stderr, after="<signal handler called>")
            return f"{match.group(1).strip()} in {where or '?'}"
        where = culprit(stderr)
        return f"{kind} {match.group(1).strip() if match.groups() else ''}".strip() + (f" in {where}" if where else "")
    if exit_code < 0:
        try:
            name = signal.Signals(-exit_code).name
        except ValueError:
            name = f"signal {-exit_code}"
        return name
    return ""


# AddressSanitizer's operator new does not throw when it cannot allocate: it reports and ends the program.
# Where a plain program gets std::bad_alloc (and the library copes), a sanitized one stops here.
OUT_OF_MEMORY = re.compile(
    r"ERROR: AddressSanitizer: (?:allocator is out of memory|requested allocation size|allocation-size-too-big|"
    r"out of memory)"
)


def judge(exit_code, timed_out, stderr):
    """ok, crash, hang or memory (a sanitized program that asked for more than its limit), and the
    crash's signature."""
    crash = signature(0 if timed_out else exit_code, stderr)  # our SIGKILL is no crash
    if crash and OUT_OF_MEMORY.search(stderr):
        return "memory", crash
    if crash:
        return "crash", crash
    if timed_out:
        return "hang", ""
    return "ok", ""


def limited(command, megabytes):
    """`command` with its address space limited, so that a damaged length that asks for gigabytes fails
    as an allocation fails instead of taking the machine's memory (sanitized programs reserve terabytes
    of address space and are limited through ASAN_OPTIONS instead)."""
    if not megabytes:
        return command
    return ["sh", "-c", f'ulimit -v {megabytes * 1024} && exec "$@"', "sh"] + command


class Capture(threading.Thread):
    """Reads a stream to its end, keeping its start and its end (where the crash reports are): a damaged
    file can make ROOT repeat one message for as long as it runs."""

    KEPT = 1 << 20

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream, self.head, self.tail, self.skipped = stream, bytearray(), bytearray(), 0
        self.start()

    def run(self):
        for chunk in iter(lambda: self.stream.read1(65536), b""):
            room = self.KEPT - len(self.head)
            self.head += chunk[:room]
            self.tail += chunk[room:] if room > 0 else chunk
            if len(self.tail) > self.KEPT:
                self.skipped += len(self.tail) - self.KEPT
                del self.tail[: len(self.tail) - self.KEPT]

    def text(self):
        self.join()
        skipped = f"\n[... {self.skipped} bytes left out ...]\n" if self.skipped else ""
        return self.head.decode("utf-8", "replace") + skipped + self.tail.decode("utf-8", "replace")


def run(program, command, timeout, env, cwd=None):
    """Runs `command` in a process group of its own, killed as a whole after `timeout` seconds (ROOT's
    crash handler starts a debugger that must go too)."""
    process = subprocess.Popen(
        command,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        stdin=subprocess.DEVNULL,
        env=env,
        cwd=cwd,
        start_new_session=True,
    )
    out, err = Capture(process.stdout), Capture(process.stderr)
    timed_out = False
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    stdout, stderr = out.text(), err.text()
    process.stdout.close()
    process.stderr.close()
    verdict, crash = judge(process.returncode, timed_out, stderr)
    return Run(program, verdict, process.returncode, crash, stdout, stderr)
