"""A real XRootD server on loopback for the tests, and a TCP relay that adds a round-trip delay.

The server is Debian's `xrootd` (package xrootd-server; `./dev test` installs it where it may). It serves
a data folder of its own under the name /data, a path that does not exist on this machine: ROOT opens
a root:// URL of this host as a plain local file whenever the same path exists locally, which would test
nothing remote. URLs are root://127.0.0.1:PORT//data/NAME; the file behind one is DATA_DIR/NAME.

In Python:

    import xrootd_fixture
    server = xrootd_fixture.server_or_skip()    # the CTest fixture's server, or one of this process's;
                                                # a test that needs one skips where none can run
    path = server.path("events.root")           # write here ...
    url = server.url("events.root")             # ... and read it back through the server
    with xrootd_fixture.DelayRelay(server.port, delay=0.010) as relay:
        slow = server.url("events.root", port=relay.port)   # the same file, 10 ms further away

From the command line (CTest's fixture, the C++ tests, benchmarks):

    xrootd_fixture.py start STATE      starts a server that lives on after this command, writes STATE
    xrootd_fixture.py stop STATE       stops it and removes its folders
    xrootd_fixture.py relay --port P --delay-ms D   relays 127.0.0.1:RELAY to 127.0.0.1:P, prints RELAY

STATE is a file of KEY=VALUE lines: status (running or unavailable), reason (why not), url (the base,
without the trailing slash), data (the data folder), port, pid (of the process that owns the server),
log (the server's log). The environment variable MDEVENT_XROOTD_STATE names the state file of a server
that CTest's fixture started (shared_server() uses it).

Only the standard library is used: the fixture runs under any Python 3, without ROOT.
"""

import argparse
import atexit
import collections
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

STATE_VARIABLE = "MDEVENT_XROOTD_STATE"
EXPORT = "/data"

# How long a server may take to come up, and to go when asked.
START_SECONDS = 30
STOP_SECONDS = 10
# A server started from the command line stops by itself after this long, should nobody stop it.
DEFAULT_LIFETIME = 3 * 3600


def _free_port():
    """A TCP port that nothing listens on now; the server binds it on every interface."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("", 0))
        return probe.getsockname()[1]


def _server_user():
    """The unprivileged user that a server started by root runs as (xrootd refuses to run as root)."""
    for name in (os.environ.get("MDEVENT_XROOTD_USER"), "xrootd", "nobody"):
        if not name:
            continue
        try:
            return pwd.getpwnam(name)
        except KeyError:
            continue
    return None


def _server_environment():
    """This process's environment without what would load other libraries into the server.

    A ROOT wheel's folder on LD_LIBRARY_PATH holds a newer XRootD client whose libraries break the
    server's own plug-ins ("initialization failed" in its log); a sanitized build's LD_PRELOAD would
    put a sanitizer's runtime into it.
    """
    env = dict(os.environ)
    for name in ("LD_LIBRARY_PATH", "LD_PRELOAD", "PYTHONPATH"):
        env.pop(name, None)
    return env


class Unavailable(RuntimeError):
    """No XRootD server can run here; the message says why."""


class XRootDServer:
    """One xrootd process with its own configuration, data folder and port, stopped by stop().

    Usable as a context manager. Files written into `data_dir` (by the tests, as this process's user)
    are served read-write to any client: the folder is made readable by the server's user.
    """

    def __init__(self, writable=True):
        self.writable = writable
        self.port = None
        self.root = None
        self.data_dir = None
        self.log = None
        self.output = None
        self._process = None
        self._guard = None
        self.reason = ""

    # ---- what the tests use ----

    @property
    def available(self):
        return self._process is not None

    def url(self, name="", port=None):
        """The root:// URL of DATA_DIR/NAME (of the folder itself without a name), through `port` if given."""
        base = "root://127.0.0.1:%d/%s" % (port or self.port, EXPORT)
        return base + "/" + name if name else base

    def path(self, name):
        """The local path of the file that url(name) names."""
        return os.path.join(self.data_dir, name)

    def publish(self, name):
        """Makes DATA_DIR/NAME (file or folder) readable by the server's user, whatever the umask was."""
        path = self.path(name)
        os.chmod(path, 0o755 if os.path.isdir(path) else 0o644)
        return self.url(name)

    # ---- starting and stopping ----

    def start(self):
        binary = shutil.which("xrootd")
        if binary is None:
            raise Unavailable("no xrootd program: install Debian's xrootd-server (./dev test does, as root)")
        user = _server_user() if os.geteuid() == 0 else None
        if os.geteuid() == 0 and user is None:
            raise Unavailable("running as root, and no unprivileged user (xrootd, nobody) to run xrootd as")
        last = ""
        # Another process may take the free port before the server binds it; and once, on a busy
        # machine, a server ended at once without a word in its log: each gets a few more tries.
        for _ in range(5):
            self._prepare(user)
            try:
                self._launch(binary, user)
                return self
            except _PortTaken as taken:
                last = "xrootd could not bind a free port: " + str(taken)
                self._discard()
            except _ExitedEarly as exited:
                last = str(exited)
                self._discard()
        raise RuntimeError(last)

    def stop(self):
        if self._process is not None:
            self._process.terminate()
            try:
                self._process.wait(STOP_SECONDS)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            self._process = None
        self._release_guard()
        self._discard()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _prepare(self, user):
        # Under /tmp, which every user may traverse, so that the server's user reaches the data.
        self.root = tempfile.mkdtemp(prefix="mdevent-xrootd-", dir="/tmp")
        self.data_dir = os.path.join(self.root, EXPORT.lstrip("/"))
        run = os.path.join(self.root, "run")
        os.mkdir(self.data_dir)
        os.mkdir(run)
        os.chmod(self.root, 0o755)
        # World-writable data folder (sticky, as /tmp): the server's user creates the files that a
        # client writes, the tests' user those that it writes directly.
        os.chmod(self.data_dir, 0o1777 if self.writable else 0o755)
        if user is not None:
            os.chown(run, user.pw_uid, user.pw_gid)
        self.log = os.path.join(run, "xrootd.log")
        self.port = _free_port()
        self.config = os.path.join(self.root, "xrootd.cfg")
        with open(self.config, "w") as config:
            config.write("all.export %s%s\n" % (EXPORT, "" if self.writable else " r/o"))
            config.write("oss.localroot %s\n" % self.root)
            config.write("all.adminpath %s\n" % run)
            config.write("all.pidpath %s\n" % run)
        os.chmod(self.config, 0o644)

    def _launch(self, binary, user):
        command = [binary, "-p", str(self.port), "-c", self.config, "-l", self.log]
        if user is not None:
            command[1:1] = ["-R", user.pw_name]
        # What the server says before its log is open (its options, its user) goes to a file of its own.
        self.output = os.path.join(self.root, "xrootd.out")
        with open(self.output, "w") as output:
            self._process = subprocess.Popen(command, env=_server_environment(), stdin=subprocess.DEVNULL,
                                             stdout=output, stderr=subprocess.STDOUT,
                                             start_new_session=True, cwd=self.root)
        self._watch(self._process.pid)
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            text = self._log_text()
            if self._process.poll() is not None:
                status = self._process.returncode
                output = self._output_text()  # before the guard removes the server's folder
                self._kill()
                if "Address already in use" in text or "Unable to bind" in text:
                    raise _PortTaken(text[-300:])
                raise _ExitedEarly("xrootd exited during start-up (status %d); its log:\n%s\nits output:\n%s"
                                   % (status, _tail(text), _tail(output)))
            if "initialization failed" in text:
                self._kill()
                raise RuntimeError("xrootd's initialization failed; its log:\n" + _tail(text))
            if re.search(r"xrootd \S+:%d initialization completed" % self.port, text) and self._accepts():
                return
            time.sleep(0.05)
        self._kill()
        raise RuntimeError("xrootd did not come up within %d s; its log:\n%s"
                           % (START_SECONDS, _tail(self._log_text())))

    def _kill(self):
        if self._process is not None:
            self._process.kill()
            self._process.wait()
            self._process = None
        self._release_guard()

    def _watch(self, pid):
        # The server runs in a session of its own, out of reach of the signals that end its owner: a
        # guard process stops it and removes its folders when the owner goes without stopping it (a test
        # killed at its time limit), which it sees as the end of the pipe from the owner.
        self._guard = subprocess.Popen([sys.executable, os.path.abspath(__file__), "_guard", str(pid), self.root],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)

    def _release_guard(self):
        if self._guard is not None:
            self._guard.stdin.close()
            self._guard.wait()
            self._guard = None

    def _accepts(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def _output_text(self):
        return _read_text(self.output)

    def _log_text(self):
        return _read_text(self.log)

    def _discard(self):
        if self.root is not None:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None


class _PortTaken(Exception):
    pass


class _ExitedEarly(Exception):
    pass


def _read_text(path):
    """What the file at `path` holds so far, empty when there is none yet."""
    try:
        with open(path, errors="replace") as text:
            return text.read()
    except OSError:
        return ""


def _tail(text, lines=30):
    return "\n".join(text.splitlines()[-lines:])


class _FixtureServer:
    """A server that another process started (CTest's fixture), known by its state file."""

    def __init__(self, state):
        self.available = state.get("status") == "running"
        self.reason = state.get("reason", "")
        self.port = int(state["port"]) if self.available else None
        self.data_dir = state.get("data")
        self.log = state.get("log")

    url = XRootDServer.url
    path = XRootDServer.path
    publish = XRootDServer.publish


class _UnavailableServer:
    available = False

    def __init__(self, reason):
        self.reason = reason


_shared = None


def shared_server():
    """The server of CTest's fixture when MDEVENT_XROOTD_STATE names one, else one started for this
    process (stopped at its exit). `available` is false, with `reason`, where no server can run here."""
    global _shared
    if _shared is None:
        state_file = os.environ.get(STATE_VARIABLE)
        if state_file and os.path.exists(state_file):
            _shared = _FixtureServer(read_state(state_file))
        else:
            try:
                _shared = XRootDServer().start()
                atexit.register(_shared.stop)
            except Unavailable as why:
                _shared = _UnavailableServer(str(why))
    return _shared


def server_or_skip():
    """shared_server() for a unittest test that needs it: unittest.SkipTest, saying why, where no server
    can run here."""
    import unittest

    server = shared_server()
    if not server.available:
        raise unittest.SkipTest("no XRootD server: " + server.reason)
    return server


# ---- the delaying relay ----


class DelayRelay:
    """A relay from 127.0.0.1:port to 127.0.0.1:target that adds `delay` seconds to every round trip,
    in a process of its own: a relay thread of this process would stall whenever a call into ROOT holds
    Python's lock while it waits for the relayed bytes. Usable as a context manager."""

    def __init__(self, target, delay):
        self.target = target
        self.delay = delay
        self.port = None
        self._process = None

    def start(self):
        self._process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "relay", "--port", str(self.target),
             "--delay-ms", repr(self.delay * 1000.0)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=_server_environment(), text=True)
        line = self._process.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError("the delaying relay did not start")
        self.port = int(line)
        return self

    def stop(self):
        if self._process is not None:
            self._process.stdin.close()  # the relay stops when its input closes
            try:
                self._process.wait(STOP_SECONDS)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            self._process.stdout.close()
            self._process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class _Relay:
    """The relay itself: listens on 127.0.0.1:port and relays every connection to 127.0.0.1:target,
    holding back each chunk of bytes for half of `delay` seconds in each direction, so that a round trip
    through it takes `delay` longer. Bytes keep flowing while others wait: the delay is a latency, not a
    cap on throughput."""

    def __init__(self, target, delay, port=0):
        self.target = target
        self.delay = delay
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._accept, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.target))
            except OSError:
                client.close()
                continue
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for source, sink in ((client, server), (server, client)):
                _DelayedPipe(source, sink, self.delay / 2).start()


class _DelayedPipe:
    """One direction of a relayed connection: a reader that stamps each chunk with the time it is due,
    and a writer that sends it then."""

    def __init__(self, source, sink, delay):
        self.source, self.sink, self.delay = source, sink, delay
        self.queue = collections.deque()
        self.ready = threading.Condition()

    def start(self):
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._write, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = self.source.recv(1 << 20)
            except OSError:
                chunk = b""
            with self.ready:
                self.queue.append((time.monotonic() + self.delay, chunk))
                self.ready.notify()
            if not chunk:
                return

    def _write(self):
        while True:
            with self.ready:
                while not self.queue:
                    self.ready.wait()
                due, chunk = self.queue.popleft()
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            try:
                if not chunk:
                    self.sink.shutdown(socket.SHUT_WR)
                    return
                self.sink.sendall(chunk)
            except OSError:
                return


# ---- the command line ----


def read_state(path):
    state = {}
    with open(path) as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            state[key] = value
    return state


def _write_state(path, state):
    partial = path + ".partial"
    with open(partial, "w") as out:
        for key, value in state.items():
            out.write("%s=%s\n" % (key, value))
    os.replace(partial, path)


def _supervise(state_file, lifetime):
    """Runs in the background after `start`: owns the server until SIGTERM or the end of its lifetime."""
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    try:
        server = XRootDServer().start()
    except Unavailable as why:
        _write_state(state_file, {"status": "unavailable", "reason": str(why)})
        return 0
    except Exception as error:  # the start command reports it, in the one line that a state file holds
        _write_state(state_file, {"status": "failed", "reason": " | ".join(str(error).splitlines())})
        return 1
    try:
        _write_state(state_file, {"status": "running", "url": server.url(), "data": server.data_dir,
                                "port": server.port, "pid": os.getpid(), "log": server.log})
        deadline = time.monotonic() + lifetime
        while not stop.is_set() and time.monotonic() < deadline and server._process.poll() is None:
            stop.wait(1)
    finally:
        server.stop()
    return 0


def _guard(pid, root):
    """Waits for the end of its input (its owner stopped the server, or died), then stops the server
    with process id `pid` if it still runs and removes the folder `root`."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    sys.stdin.buffer.read()
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            ours = root.encode() in cmdline.read()
    except OSError:
        ours = False
    if ours:
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + STOP_SECONDS
        while _running(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if _running(pid):
            os.kill(pid, signal.SIGKILL)
    shutil.rmtree(root, ignore_errors=True)
    return 0


def _running(pid):
    """Whether process `pid` exists and has not ended (a zombie that nobody has reaped yet has)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def command_start(args):
    state_file = os.path.abspath(args.state)
    if os.path.exists(state_file):
        command_stop(args)
    # The supervisor must outlive this command: a new session, its output in the state file only.
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "_supervise", state_file,
                      "--lifetime", str(args.lifetime)],
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True)
    deadline = time.monotonic() + START_SECONDS + 10
    while time.monotonic() < deadline:
        if os.path.exists(state_file):
            state = read_state(state_file)
            if state["status"] == "running":
                print("xrootd: serving %s at %s" % (state["data"], state["url"]))
                return 0
            if state["status"] == "unavailable":
                print("xrootd: no server, the tests that need one skip: " + state["reason"])
                return 0
            print("xrootd: " + state["reason"], file=sys.stderr)
            return 1
        time.sleep(0.05)
    print("xrootd: the server did not start within %d s" % (START_SECONDS + 10), file=sys.stderr)
    return 1


def command_stop(args):
    state_file = os.path.abspath(args.state)
    if not os.path.exists(state_file):
        return 0
    state = read_state(state_file)
    os.remove(state_file)
    pid = int(state.get("pid") or 0)
    if not pid:
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    deadline = time.monotonic() + STOP_SECONDS + 5
    while time.monotonic() < deadline:
        if not _running(pid):
            return 0
        time.sleep(0.05)
    print("xrootd: the server's supervisor (pid %d) did not stop" % pid, file=sys.stderr)
    return 1


def command_relay(args):
    relay = _Relay(args.port, args.delay_ms / 1000.0, port=args.listen).start()
    print(relay.port, flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    # Also stop when the caller closes our standard input, or dies: no relay outlives its user.
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait()
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="An XRootD server and a delaying relay for the tests.")
    commands = parser.add_subparsers(dest="command", required=True)
    start = commands.add_parser("start", help="start a server in the background and write its state file")
    start.add_argument("state")
    start.add_argument("--lifetime", type=float, default=DEFAULT_LIFETIME,
                      help="seconds after which the server stops by itself (default %(default)s)")
    stop = commands.add_parser("stop", help="stop the server of a state file")
    stop.add_argument("state")
    relay = commands.add_parser("relay", help="relay 127.0.0.1:LISTEN to 127.0.0.1:PORT with a delay")
    relay.add_argument("--port", type=int, required=True, help="the port relayed to")
    relay.add_argument("--delay-ms", type=float, required=True, help="round-trip delay added")
    relay.add_argument("--listen", type=int, default=0, help="the port to listen on (default: a free one)")
    supervise = commands.add_parser("_supervise")
    supervise.add_argument("state")
    supervise.add_argument("--lifetime", type=float, default=DEFAULT_LIFETIME)
    guard = commands.add_parser("_guard")
    guard.add_argument("pid", type=int)
    guard.add_argument("root")
    args = parser.parse_args(argv)
    if args.command == "_supervise":
        return _supervise(args.state, args.lifetime)
    if args.command == "_guard":
        return _guard(args.pid, args.root)
    return {"start": command_start, "stop": command_stop, "relay": command_relay}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
