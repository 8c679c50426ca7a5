"""A host and a client as separate processes of the real game, in a private
network namespace with only loopback up, on the tests' own data set: both
play the same level in lock step, a scripted key walks the client's player,
and their world-state logs (FEROX_STATE_LOG: one line per executed tick,
the tick and a hash of the world) agree on every tick both executed.  Each
row runs again with the transport's fault wrapper (FEROX_TEST_NETFAULTS)
losing, delaying, duplicating and reordering datagrams.  The scripted
player (FEROX_TEST_SCRIPT) is the only seam.  Every run has a wall-clock
limit and stops only the processes it started.

    lockstep_processes_test.py FEROX DEMO_DATA WORK_DIR

Prints "skipped=<reason>" and passes when no private network can be made.
"""

import ctypes
import fcntl
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest
from pathlib import Path

FEROX = Path(sys.argv[1]).resolve()
DEMO_DATA = Path(sys.argv[2]).resolve()
WORK = Path(sys.argv[3]).resolve()
LIMIT = 120          # seconds for one run, start to exit
QUIT_TICK = 260      # the tick at which every machine asks to end
PORT = 24000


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


def read_state_log(path):
    ticks = {}
    if path.exists():
        for line in path.read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2:
                ticks.setdefault(parts[0], parts[1])
    return ticks


class Machine:
    def __init__(self, case, name, identity, args, script, faults):
        self.dir = case.work / name
        self.save = self.dir / "save"
        self.save.mkdir(parents=True)
        (self.save / "settings.toml").write_text(
            "[gameplay]\nskip_intro = true\nmenu_demos = false\nphysics_tick_ms = 30\n"
            f"[multiplayer]\nplayer_name = \"{name}\"\nplayer_id = \"{identity}\"\n")
        (self.dir / "script.txt").write_text(script)
        self.state_log = self.dir / "state.log"
        self.out_path = self.dir / "out.txt"
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.dir),
            "LANG": "C",
            "SDL_VIDEO_DRIVER": "dummy",
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(self.save),
            "FEROX_STATE_LOG": str(self.state_log),
            "FEROX_TEST_SCRIPT": str(self.dir / "script.txt"),
        }
        if faults:
            env["FEROX_TEST_NETFAULTS"] = faults
        self.out = open(self.out_path, "w")
        case.addCleanup(self.out.close)
        self.proc = subprocess.Popen([str(FEROX), "-datadir", str(case.data), *args],
                                     env=env, stdout=self.out, stderr=subprocess.STDOUT)
        case.addCleanup(self.stop)

    def stop(self):
        # Only this process, by its own handle.
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def output(self):
        return self.out_path.read_text(errors="replace") if self.out_path.exists() else ""

    def wait_for(self, text, deadline):
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.proc.poll() is not None:
                return text in self.output()
            time.sleep(0.05)
        return False


class LockStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.data = WORK / "data"
        subprocess.run([str(DEMO_DATA), str(cls.data)], check=True, timeout=LIMIT)

    def run_row(self, name, faults):
        self.work = WORK / name
        deadline = time.monotonic() + LIMIT
        port = PORT + 100 * len(list(WORK.iterdir()))
        host = Machine(self, "host", "0" * 31 + "1", ["-f", "levels/demo.spe", "-port", str(port),
                                                       "-server", "NetTest"],
                       f"1 start\n{QUIT_TICK} quit\n", faults)
        self.assertTrue(host.wait_for("Game start wait complete", deadline), host.output()[-3000:])
        client = Machine(self, "client", "0123456789abcdef0123456789abcdef",
                         ["-net", f"127.0.0.1:{port}", "-port", str(port)],
                         f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n", faults)
        try:
            host.proc.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.fail(f"the host still runs after {LIMIT} s:\n{host.output()[-3000:]}")
        # A client that is behind finds the host gone and goes back to its
        # menu, where no tick runs: it is ended as a player ends it.
        try:
            client.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            client.proc.terminate()
            client.proc.wait(timeout=10)
        self.assertIn("Client registration complete", client.output(), client.output()[-3000:])
        a, b = read_state_log(host.state_log), read_state_log(client.state_log)
        common = sorted(set(a) & set(b), key=int)
        self.assertGreaterEqual(len(common), 100, f"host {len(a)} ticks, client {len(b)} ticks")
        differ = [t for t in common if a[t] != b[t]]
        self.assertEqual(differ[:5], [], f"{len(differ)} of {len(common)} ticks differ")
        for m in (host, client):
            self.assertNotIn("out of sync", m.output())
        return host, client

    def test_clean(self):
        self.run_row("clean", None)

    def test_loss_delay_duplication_and_reordering(self):
        host, client = self.run_row("faults", "seed=7,loss=0.05,dup=0.02,delay=20,jitter=30")
        # The faults were there and were repaired.
        both = host.output() + client.output()
        self.assertTrue("Missed packet, requesting resend" in both or "stale" in both)


if __name__ == "__main__":
    why = into_private_network()
    if why:
        print(f"skipped={why}")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]])
