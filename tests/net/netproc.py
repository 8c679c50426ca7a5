"""What the multi-process network tests share: a private network namespace
with only loopback up, the real game started as a host or a client with a
save directory, settings and scripted player of its own (FEROX_TEST_SCRIPT)
and a world-state log (FEROX_STATE_LOG: one line per executed tick, the
tick and a hash of the world), waits with limits, and the logs compared
tick by tick.  Every process is stopped at the end of its test, by its own
handle, and only those.
"""

import ctypes
import fcntl
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import time
import unittest
from pathlib import Path

HOST_ID = "0" * 31 + "1"
CLIENT_IDS = ["0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
              "00112233445566778899aabbccddeeff"]


def into_private_network():
    """Moves this process into a network namespace of its own and brings
    loopback up; the reason when that cannot be done."""
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNET = 0x40000000
    if libc.unshare(CLONE_NEWNET) != 0:
        return f"no private network: {os.strerror(ctypes.get_errno())}"
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        req = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(s, SIOCGIFFLAGS, req))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | IFF_UP))
    return None


def main(*tools):
    """Runs the calling script's tests inside a private network, given
    FEROX DATA_DIR WORK_DIR and then one path for each name in `tools`
    (set on NetCase under that name); prints "skipped=<reason>" and passes
    when no private network can be made."""
    import sys
    NetCase.ferox = Path(sys.argv[1]).resolve()
    NetCase.data = Path(sys.argv[2]).resolve()
    NetCase.root = Path(sys.argv[3]).resolve()
    for i, name in enumerate(tools):
        setattr(NetCase, name, Path(sys.argv[4 + i]).resolve())
    why = into_private_network()
    if why:
        print(f"skipped={why}")
        sys.exit(0)
    unittest.main(module="__main__", argv=[sys.argv[0], *sys.argv[4 + len(tools):]])


def read_state_log(path, last=False):
    """tick -> hash of a world-state log; a tick logged twice (around a
    reload) keeps its first hash, or its last one with `last`."""
    ticks = {}
    if path.exists():
        for line in path.read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2:
                if last:
                    ticks[parts[0]] = parts[1]
                else:
                    ticks.setdefault(parts[0], parts[1])
    return ticks


def agree_ticks(test, a, b, at_least=100, after=None, what="", more=""):
    """Two logs (tick -> hash) have equal hashes on every tick both hold
    (above `after`), and hold at least at_least of them in common; the
    common ticks in order.  `what` names the logs, `more` is added to the
    message when too few ticks are common."""
    common = sorted((t for t in set(a) & set(b) if after is None or int(t) > after), key=int)
    test.assertGreaterEqual(len(common), at_least, f"{what} in common {len(common)}{more}")
    differ = [t for t in common if a[t] != b[t]]
    test.assertEqual(differ[:5], [], f"{what}: {len(differ)} of {len(common)} ticks differ")
    return common


def max_tick(path):
    ticks = read_state_log(path)
    return max((int(t) for t in ticks), default=-1)


_STAMP = re.compile(r"^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] ")


def stamp_ms(line):
    """Milliseconds of the day of a network log line, or None."""
    m = _STAMP.match(line)
    if not m:
        return None
    h, mi, s, ms = (int(g) for g in m.groups())
    return ((h * 60 + mi) * 60 + s) * 1000 + ms


class Machine:
    """One process of the real game with its own save directory; `settings`
    is added to its settings' multiplayer table."""

    def __init__(self, case, name, identity, args, script, faults=None, data=None, env=None, settings=""):
        self.name = name
        self.dir = case.work / name
        self.save = self.dir / "save"
        self.save.mkdir(parents=True)
        (self.save / "settings.toml").write_text(
            "[gameplay]\nskip_intro = true\nmenu_demos = false\nphysics_tick_ms = 30\n"
            f"[multiplayer]\nplayer_name = \"{name}\"\nplayer_id = \"{identity}\"\n{settings}")
        (self.dir / "script.txt").write_text(script)
        self.state_log = self.dir / "state.log"
        self.out_path = self.dir / "out.txt"
        full_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.dir),
            "LANG": "C",
            "SDL_VIDEO_DRIVER": "dummy",
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(self.save),
            "FEROX_STATE_LOG": str(self.state_log),
            "FEROX_TEST_SCRIPT": str(self.dir / "script.txt"),
        }
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                full_env[k] = os.environ[k]
        if faults:
            full_env["FEROX_TEST_NETFAULTS"] = faults
        full_env.update(env or {})
        self.out = open(self.out_path, "w")
        case.addCleanup(self.out.close)
        self.proc = subprocess.Popen([str(case.ferox), "-datadir", str(data or case.data), *args],
                                     env=full_env, stdout=self.out, stderr=subprocess.STDOUT)
        case.addCleanup(self.stop)

    def stop(self):
        # Only this process, by its own handle (a stopped one is woken so
        # that it can die).
        if self.proc.poll() is None:
            self.proc.kill()
            try:
                os.kill(self.proc.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def output(self):
        return self.out_path.read_text(errors="replace") if self.out_path.exists() else ""

    def tail(self, n=3000):
        return f"--- {self.name} ---\n" + self.output()[-n:]

    def wait_for(self, text, deadline):
        """Whether `text` (a string, or a compiled pattern) shows in the
        output before the deadline or the end of the process."""
        def seen():
            out = self.output()
            return text.search(out) is not None if hasattr(text, "search") else text in out
        while time.monotonic() < deadline:
            if seen():
                return True
            if self.proc.poll() is not None:
                return seen()
            time.sleep(0.05)
        return False

    def wait_for_tick(self, tick, deadline):
        while time.monotonic() < deadline:
            if max_tick(self.state_log) >= tick:
                return True
            if self.proc.poll() is not None:
                return max_tick(self.state_log) >= tick
            time.sleep(0.05)
        return False

    def wait_exit(self, deadline):
        """The exit status, or None when it still runs at the deadline."""
        try:
            return self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            return None


class NetCase(unittest.TestCase):
    """Rows of one script on the game's data set (`data`, which every
    machine reads and none writes): each row makes `self.work` and a port
    of its own."""

    ferox = None
    data = None
    root = None
    LIMIT = 150          # seconds for one row, start to exit
    PORT = 24000
    rows = 0

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        cls.root.mkdir(parents=True)

    def data_copy(self, name):
        """A copy of the data set in this row's work folder, for a row that
        changes what a machine's data directory holds."""
        copy = self.work / name
        shutil.copytree(self.data, copy, ignore=shutil.ignore_patterns(".made"))
        return copy

    def begin(self, name):
        self.work = self.root / name
        self.deadline = time.monotonic() + self.LIMIT
        NetCase.rows += 1
        self.port = self.PORT + 100 * NetCase.rows
        self.machines = []

    def host(self, script, faults=None, name="host", extra=(), data=None):
        m = Machine(self, name, HOST_ID, ["-port", str(self.port), "-server", "NetTest", *extra],
                    script, faults, data)
        self.machines.append(m)
        return m

    def client(self, n, script, faults=None, data=None):
        m = Machine(self, f"client{n}", CLIENT_IDS[n - 1], ["-net", f"127.0.0.1:{self.port}", "-port",
                                                            str(self.port)], script, faults, data)
        self.machines.append(m)
        return m

    def all_output(self):
        return "\n".join(m.tail() for m in self.machines)

    def expect(self, machine, text):
        self.assertTrue(machine.wait_for(text, self.deadline), self.all_output())

    def expect_tick(self, machine, tick):
        self.assertTrue(machine.wait_for_tick(tick, self.deadline),
                        f"{machine.name} did not reach tick {tick}\n{self.all_output()}")

    def expect_exit(self, machine, status=0, within=None):
        deadline = self.deadline if within is None else min(self.deadline, time.monotonic() + within)
        code = machine.wait_exit(deadline)
        self.assertIsNotNone(code, f"{machine.name} still runs\n{self.all_output()}")
        if status is not None:
            self.assertEqual(code, status, f"{machine.name} exit status\n{self.all_output()}")
        return code

    def end_in_menu(self, machine):
        """A machine whose game ended sits in its menu, where no tick runs:
        it is ended as a player ends it (the window's close, which the
        terminate signal stands for) and must exit cleanly."""
        if machine.wait_exit(time.monotonic() + 10) is None:
            machine.proc.terminate()
            self.expect_exit(machine, 0, within=15)

    def agree(self, a, b, at_least=100, after=None, last=False):
        """The ticks both logs hold (above `after`) have equal hashes; the
        common ticks."""
        la, lb = read_state_log(a.state_log, last), read_state_log(b.state_log, last)
        return agree_ticks(self, la, lb, at_least, after,
                           f"{a.name} {len(la)} ticks, {b.name} {len(lb)} ticks",
                           f"\n{self.all_output()}")

    def ran_no_tick_past(self, machine, other):
        """machine executed no tick beyond other's last one: a wait that a
        quit or a lost host ended is no tick of the game."""
        mine, theirs = max_tick(machine.state_log), max_tick(other.state_log)
        self.assertLessEqual(mine, theirs, f"{machine.name} ran to tick {mine}, {other.name} to {theirs}"
                             f"\n{self.all_output()}")

    def no_divergence(self):
        for m in self.machines:
            self.assertNotIn("out of sync", m.output(), m.tail())


def loopback_traffic():
    """(bytes, packets) loopback has carried so far, headers included: in
    the private network only the row's own machines use it."""
    for line in Path("/proc/self/net/dev").read_text().splitlines():
        name, _, counts = line.partition(":")
        if name.strip() == "lo":
            raw, packets = (int(v) for v in counts.split()[:2])
    return raw, packets


def traffic_per_tick(before, after, ticks, clients):
    """Payload bytes and packets per tick per client between two samples of
    loopback_traffic(), counting the IP and UDP headers of a datagram (20 +
    8 bytes) off each packet."""
    raw, packets = after[0] - before[0], after[1] - before[1]
    payload = raw - packets * (20 + 8)
    return payload / ticks / clients, packets / ticks / clients


def input_latency(machine):
    """The client's measured input round trips (its log line at the end of
    its game), as a dict, or None."""
    m = None
    for m in re.finditer(r"Input round trips: (\d+) ticks, median (\d+) us, mean (\d+) us, "
                         r"95th percentile (\d+) us, max (\d+) us", machine.output()):
        pass
    if not m:
        return None
    keys = ("ticks", "median", "mean", "p95", "max")
    return dict(zip(keys, (int(g) for g in m.groups())))
