"""Runs vornaserver.exe under the build tree's wine prefix for a test and
stops it on every path: Ctrl-C (SIGINT, which wine hands to the program's
console handler) first, then a kill once a bound has passed.

Ports are chosen free at start (the suite may run beside other suites on the
same machine); card numbers are each test case's own, from 400 up, which no
other test uses (the simulator's named objects are shared by every program
in one prefix)."""
import os
import queue
import signal
import socket
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD_DIR = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
SERVER = os.path.join(BUILD_DIR, "bin", "vornaserver.exe")
VORNATERM = os.path.join(BUILD_DIR, "bin", "vornaterm.exe")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
# The server is started with wine itself in place of this shell (exec), so
# that a SIGINT sent to the process reaches wine, which hands it to the
# program's console handler as Ctrl-C (wine-run.sh would pass a TERM on).
WINE_EXEC = ["bash", "-c", 'source "$0"; exec wine "$@"', os.path.join(ROOT, "scripts", "wine-env.sh")]
DEVICE = os.path.join(HERE, "test-card.json")

START_LIMIT_S = 60  # a cold wineserver on a loaded machine takes its time
STOP_LIMIT_S = 10


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def card_env(cards, case):
    """The simulator's settings for a test case: its cards, the test card's
    device file on each and a state file of its own."""
    env = dict(os.environ)
    env["BUILD_DIR"] = BUILD_DIR
    env["DRVXSIM_CONFIGURED"] = "1"
    env["DRVXSIM_CARDS"] = ",".join(str(c) for c in cards)
    env["DRVXSIM_STATE"] = wine_path(os.path.join(BUILD_DIR, "test-state", case + ".ini"))
    os.makedirs(os.path.join(BUILD_DIR, "test-state"), exist_ok=True)
    for c in cards:
        env["DRVXSIM_DEVICE_%d" % c] = wine_path(DEVICE)
    return env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_wine(program, args, env, timeout=START_LIMIT_S):
    """Runs a program to its end: (exit code, stdout, stderr)."""
    p = subprocess.run([WINE_RUN, program] + list(args), env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


class Server:
    """vornaserver serving `cards` (numbers), each on a free port (ports[n])."""

    def __init__(self, case, cards, args=(), present=None):
        self.cards = list(cards)
        self.args = list(args)
        self.env = card_env(present if present is not None else self.cards, case)
        self.ports = {}
        self.process = None
        self.lines = queue.Queue()
        self.errpath = os.path.join(BUILD_DIR, "test-state", case + ".stderr")

    def start(self):
        for attempt in range(3):
            self.ports = {c: free_port() for c in self.cards}
            cmd = WINE_EXEC + [SERVER] + self.args
            for c in self.cards:
                cmd += ["--card", "%d:%d" % (c, self.ports[c])]
            with open(self.errpath, "wb") as err:
                self.process = subprocess.Popen(cmd, env=self.env, stdin=subprocess.PIPE,
                                                stdout=subprocess.PIPE, stderr=err)
            threading.Thread(target=self._collect, args=(self.process,), daemon=True).start()
            if self._await_listening():
                return self
            self.stop()
            if "cannot listen" not in self.log():
                break  # not a port taken meanwhile: no use trying again
        raise AssertionError("vornaserver did not start listening:\n" + self.log())

    def _collect(self, process):
        for raw in process.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def _await_listening(self):
        waiting = {"card %d: listening on 127.0.0.1:%d" % (c, self.ports[c]) for c in self.cards}
        end = time.monotonic() + START_LIMIT_S
        while waiting:
            try:
                line = self.lines.get(timeout=max(0.1, end - time.monotonic()))
            except queue.Empty:
                return False
            if line is None:
                return False
            waiting.discard(line)
        return True

    def interrupt(self):
        """Ctrl-C; the exit code, or None when it did not end in time."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(STOP_LIMIT_S)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process is None:
            return
        if self.interrupt() is None:
            self.process.kill()
            self.process.wait(STOP_LIMIT_S)
        self.process.stdin.close()
        self.process.stdout.close()

    def log(self):
        """What the server has written to standard error so far."""
        with open(self.errpath, "rb") as err:
            return err.read().decode("latin-1")

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def connect(port, source=None, timeout=5):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                 source_address=(source, 0) if source else None)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_until_end(s, limit_s=10):
    """Everything the server sends until it closes the connection (bounded)."""
    s.settimeout(limit_s)
    data = b""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk
    raise AssertionError("the server did not close the connection within %d s" % limit_s)


def read_line(s, limit_s=5):
    """One line (without its LF) from a raw socket, bounded."""
    s.settimeout(limit_s)
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(1)
        if not chunk:
            raise AssertionError("connection closed after %r" % data)
        data += chunk
    return data[:-1]
