"""The player's desktop from inside the build root, set up as a user has
one: an X display that wants its key (Xvfb with an authority file), and a
sound server in the user's runtime folder (PulseAudio with a null sink).
Both live under /tmp, which the root does not show, so only what entering
binds reaches them.  A probe that opens a window and plays a tone, as the
game does, runs through the root's entry; the window must appear on the
display and the tone must reach the sound server's sink.

    desktop_test.py SOURCE_DIR PROBE
"""

import array
import os
import secrets
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from entry_support import private_mount_namespace

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools, start_process, wait_until  # noqa: E402

SRC = Path(sys.argv[1])
PROBE = Path(sys.argv[2])
LIMIT = 20


def authority_file(path, cookie):
    """An X authority file with one key for every display of every host."""
    def counted(b):
        return struct.pack(">H", len(b)) + b
    entry = struct.pack(">H", 0xFFFF) + counted(b"") + counted(b"") + counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie)
    path.write_bytes(entry)
    path.chmod(0o600)


class Desktop(unittest.TestCase):
    def setUp(self):
        tool = missing_tools("Xvfb", "pulseaudio", "parec", "xdotool", "unshare")
        if tool:
            self.skipTest(f"{tool} is not installed")
        self.entry = private_mount_namespace()
        if self.entry is None:
            self.skipTest("no mount namespace can be made here")
        self.dir = Path(tempfile.mkdtemp(prefix="ferox-desktop-", dir="/tmp"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.home = self.dir / "home"
        self.runtime = self.dir / "run"
        self.home.mkdir()
        self.runtime.mkdir(mode=0o700)
        self.xauth = self.dir / "xauthority"
        authority_file(self.xauth, secrets.token_bytes(16))
        base = {k: v for k, v in os.environ.items() if not k.startswith(("SDL_", "DISPLAY", "WAYLAND_", "PULSE_", "XDG_"))}
        base.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(self.runtime))
        self.env = base

    def start(self, argv, **kw):
        return start_process(self, argv, **kw)

    def start_x(self):
        log = open(self.dir / "xvfb.log", "wb")
        self.addCleanup(log.close)
        try:
            x = XSession(self, LIMIT, screen="640x480x24", base_env=self.env, auth=self.xauth, log=log)
        except AssertionError as e:
            raise AssertionError(f"{e}: {(self.dir / 'xvfb.log').read_text(errors='replace')}")
        self.env = x.env
        return x

    def start_sound(self):
        log = open(self.dir / "pulse.log", "wb")
        self.addCleanup(log.close)
        pa = self.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "-L", "module-null-sink sink_name=desk", "-L", "module-native-protocol-unix",
                         "--log-target=stderr"], stdout=log, stderr=log, env=self.env)
        wait_until((self.runtime / "pulse" / "native").exists, "sound server socket", LIMIT, pa)
        return pa

    def test_window_and_sound_reach_the_desktop(self):
        self.start_x()
        self.start_sound()
        recording = self.dir / "recording.raw"
        rec_out = open(recording, "wb")
        self.addCleanup(rec_out.close)
        self.start(["parec", "-d", "desk.monitor", "--raw", "--format=s16le", "--channels=1", "--rate=44100"],
                   stdout=rec_out, stderr=subprocess.DEVNULL, env=self.env)

        title = "ferox desktop probe " + secrets.token_hex(4)
        out = self.dir / "probe.out"
        with open(out, "wb") as o, open(self.dir / "probe.err", "wb") as e:
            # The running system, seen at another place, serves as the root:
            # its /tmp then is not the one the root's entry covers.
            root = self.dir / "root"
            root.mkdir()
            probe = self.start(self.entry + ["/bin/bash", "-c", 'mount --rbind / "$1" && exec "${@:2}"', "_",
                                             str(root), str(SRC / "tools/buildroot-enter"), str(root), str(SRC),
                                             str(PROBE), title, "3"],
                               stdout=o, stderr=e, env=dict(self.env, FEROX_BIND_HOME="1"))
        try:
            wait_until(lambda: "ready" in out.read_text(), "probe start", LIMIT, probe)
        except AssertionError as e:
            raise AssertionError(f"{e}: {out.read_text()} {(self.dir / 'probe.err').read_text(errors='replace')}")
        drivers = out.read_text().split("\n")
        self.assertIn("video x11", drivers)
        self.assertIn("audio pulseaudio", drivers)
        found = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True,
                               env=self.env, timeout=LIMIT)
        self.assertEqual(found.returncode, 0, "the window is not on the display")
        self.assertEqual(probe.wait(timeout=LIMIT), 0, (self.dir / "probe.err").read_text(errors="replace"))
        rec_out.flush()
        samples = array.array("h", recording.read_bytes()[: (recording.stat().st_size // 2) * 2])
        loud = sum(1 for s in samples if abs(s) > 4000)
        self.assertGreater(loud, 44100 // 4, f"{len(samples)} samples recorded, {loud} loud")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
