"""Online play end to end: the signalling server, a host game and a guest
game as three processes inside a private network namespace with only
loopback up (so the peers meet on host candidates, with no STUN server).
The host opens a room ("-server ... -online"), the guest joins it with the
printed room code ("-online-join"), reads the host's data through the
remote files over data channels, and both play the same level in lock step;
a scripted key walks the guest's player, and their world-state logs
(FEROX_STATE_LOG) agree on every tick both executed.  One row joins a game
already running, one waits in the host's lobby until the guest is in, one
plays through the transport's fault wrapper.  Every run has a wall-clock
limit and stops only the processes it started.

    online_lockstep_test.py FEROX DEMO_DATA SIGNAL_SERVER WORK_DIR

Prints "skipped=<reason>" and passes when no private network can be made.
"""

import ctypes
import fcntl
import os
import re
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
SIGNAL_SERVER = Path(sys.argv[3]).resolve()
WORK = Path(sys.argv[4]).resolve()
LIMIT = 150          # seconds for one row, start to exit
QUIT_TICK = 260      # the tick at which every machine asks to end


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


class Process:
    """One process of a row, its output in a file, killed by its own handle
    when the row ends."""

    def __init__(self, case, name, argv, env):
        self.dir = case.work / name
        self.dir.mkdir(parents=True, exist_ok=True)
        self.out_path = self.dir / "out.txt"
        self.out = open(self.out_path, "w")
        case.addCleanup(self.out.close)
        self.proc = subprocess.Popen(argv, env=env, stdout=self.out, stderr=subprocess.STDOUT)
        case.addCleanup(self.stop)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def output(self):
        return self.out_path.read_text(errors="replace") if self.out_path.exists() else ""

    def wait_for(self, pattern, deadline):
        """The first match of the regular expression in the output, or None
        when the process ends or the deadline passes without one."""
        while True:
            m = re.search(pattern, self.output())
            if m or self.proc.poll() is not None or time.monotonic() > deadline:
                return m or re.search(pattern, self.output())
            time.sleep(0.05)


class Machine(Process):
    def __init__(self, case, name, identity, args, script, faults=None):
        save = case.work / name / "save"
        save.mkdir(parents=True)
        (save / "settings.toml").write_text(
            "[gameplay]\nskip_intro = true\nmenu_demos = false\nphysics_tick_ms = 30\n"
            f"[multiplayer]\nplayer_name = \"{name}\"\nplayer_id = \"{identity}\"\n"
            f"signal_server = \"{case.signal_url}\"\n")
        (case.work / name / "script.txt").write_text(script)
        self.state_log = case.work / name / "state.log"
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(case.work / name),
            "LANG": "C",
            "SDL_VIDEO_DRIVER": "dummy",
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(save),
            "FEROX_STATE_LOG": str(self.state_log),
            "FEROX_TEST_SCRIPT": str(case.work / name / "script.txt"),
        }
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        if faults:
            env["FEROX_TEST_NETFAULTS"] = faults
        super().__init__(case, name, [str(FEROX), "-datadir", str(case.data), *args], env)


class OnlineLockStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.data = WORK / "data"
        subprocess.run([str(DEMO_DATA), str(cls.data)], check=True, timeout=LIMIT)

    def run_row(self, name, host_script, faults=None):
        self.work = WORK / name
        deadline = time.monotonic() + LIMIT
        port_file = self.work / "signal.port"
        self.work.mkdir(parents=True)
        server = Process(self, "signal", [str(SIGNAL_SERVER), "--port", "0", "--port-file", str(port_file)],
                         dict(os.environ))
        while not port_file.exists() and server.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(port_file.exists(), server.output())
        # The settings name the server: no option needed for it.
        self.signal_url = f"ws://127.0.0.1:{port_file.read_text().strip()}"

        host = Machine(self, "host", "0" * 31 + "1", ["-f", "levels/demo.spe", "-server", "NetTest", "-online"],
                       host_script, faults)
        code = host.wait_for(r"Online room code: ([A-Z2-9]{6})\n", deadline)
        self.assertTrue(code, host.output()[-3000:])
        guest = Machine(self, "guest", "0123456789abcdef0123456789abcdef", ["-online-join", code.group(1).lower()],
                        f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n", faults)
        try:
            host.proc.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.fail(f"the host still runs after {LIMIT} s:\n{host.output()[-3000:]}\n"
                      f"guest:\n{guest.output()[-3000:]}")
        # A guest that is behind finds the host gone and goes back to its
        # menu, where no tick runs: it is ended as a player ends it.
        try:
            guest.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            guest.proc.terminate()
            guest.proc.wait(timeout=10)
        self.assertEqual(host.proc.returncode, 0, host.output()[-3000:])
        out = guest.output()
        self.assertIn("WebRTC: signaling welcome accepted (client)", out, out[-3000:])
        self.assertIn("Client registration complete", out, out[-3000:])
        a, b = read_state_log(host.state_log), read_state_log(guest.state_log)
        common = sorted(set(a) & set(b), key=int)
        self.assertGreaterEqual(len(common), 100, f"host {len(a)} ticks, guest {len(b)} ticks\n{out[-3000:]}")
        differ = [t for t in common if a[t] != b[t]]
        self.assertEqual(differ[:5], [], f"{len(differ)} of {len(common)} ticks differ")
        for m in (host, guest):
            self.assertNotIn("out of sync", m.output())
        return host, guest

    def test_guest_joins_a_running_game(self):
        self.run_row("running", f"1 start\n{QUIT_TICK} quit\n")

    def test_host_waits_in_its_lobby_for_the_guest(self):
        host, guest = self.run_row("lobby", f"2 start\n{QUIT_TICK} quit\n")
        # Both machines played from the first tick on: the host from tick 1,
        # which it steps before the players of its lobby are spawned, the
        # guest from tick 2, the first after the snapshot it joined with.
        self.assertIn("1", read_state_log(host.state_log))
        self.assertEqual(min(int(t) for t in read_state_log(guest.state_log)), 2)

    def test_loss_delay_duplication_and_reordering(self):
        host, guest = self.run_row("faults", f"1 start\n{QUIT_TICK} quit\n", "seed=7,loss=0.05,dup=0.02,delay=20,jitter=30")
        both = host.output() + guest.output()
        self.assertTrue("Missed packet, requesting resend" in both or "stale" in both)


if __name__ == "__main__":
    why = into_private_network()
    if why:
        print(f"skipped={why}")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
