"""Hosting a co-op game from the title menu as a person does, and a second
machine joining it, in a private network namespace with only loopback up.

The host is the real game in a window on an X display of its own (Xvfb),
driven with real keys and clicks (xdotool) and looked at through the
screenshots Print Screen writes.  From the title menu its Multiplayer
button opens the multiplayer screens; there the host button opens the host
form, Co-op is clicked, a game name is typed into its field and OK
confirms.  The game restarts as a host and waits in its lobby.  The second
machine is started from the command line to join the host's address
("-net"), without a window.  Once both are in, the lobby's start is pressed
by the scripted player (the one seam, FEROX_TEST_SCRIPT); both play the
level and their world-state logs (FEROX_STATE_LOG) agree on every tick
both executed.  The host's window is then closed by its close box.

    menu_host_test.py FEROX DATA_DIR WORK_DIR

Skipped (the output says "skipped=") without a private network, Xvfb,
xdotool or Pillow.  Every wait has a limit; only the processes started
here are stopped.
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
import tomllib
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools, start_process, wait_until  # noqa: E402

FEROX = Path(sys.argv[1]).resolve()
DATA = Path(sys.argv[2]).resolve()
WORK = Path(sys.argv[3]).resolve()
LIMIT = 90
WINDOW = "^Ferox$"
PORT = 20202          # the port a host listens on unless told otherwise
CLIENT_QUIT = 300     # the tick at which the joining machine leaves
GAME_NAME = "MenuGame"

# The data set's multiplayer background ("net_screen") is 300 x 170, the
# window font's cells 6 x 10, the OK image 32 x 16: where the screens put
# their widgets follows from these and the picture's size.
NET_W, NET_H, CW, CH = 300, 170, 6, 10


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


def last_run(path):
    """Tick -> hash of the last run in a world-state log: a restarted game
    (the title menu's, then the network game's) begins its ticks again."""
    runs, previous = [{}], None
    if path.exists():
        for line in path.read_text().splitlines():
            parts = line.split()
            if len(parts) < 2 or not parts[0].isdigit():
                continue
            tick = int(parts[0])
            if previous is not None and tick < previous:
                runs.append({})
            previous = tick
            runs[-1].setdefault(tick, parts[1])
    return runs[-1]


def machine_dir(root, name, identity):
    d = root / name
    save = d / "save"
    save.mkdir(parents=True)
    (d / "home").mkdir(mode=0o700)
    (d / "runtime").mkdir(mode=0o700)
    (save / "settings.toml").write_text(
        "[gameplay]\nskip_intro = true\nmenu_demos = false\nphysics_tick_ms = 30\n"
        f"[multiplayer]\nplayer_name = \"{name}\"\nplayer_id = \"{identity}\"\n")
    return d


def machine_env(d):
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(d / "home"),
        "LANG": "C",
        "SDL_AUDIO_DRIVER": "dummy",
        "XDG_RUNTIME_DIR": str(d / "runtime"),
        "FEROX_SAVE_PATH": str(d / "save"),
        "FEROX_STATE_LOG": str(d / "state.log"),
        "FEROX_TEST_SCRIPT": str(d / "script.txt"),
    }


class MenuHost(unittest.TestCase):
    def setUp(self):
        tool = missing_tools("Xvfb", "xdotool", "Pillow")
        if tool:
            self.skipTest(f"{tool} is not installed")
        self.work = WORK / "coop"
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)

    # --- The host's window ------------------------------------------------

    def shot(self, name):
        return self.x.screenshot(self.host, self.hostdir / "save" / "screen.bmp", self.work / f"{name}.bmp")

    def click(self, at):
        """A left click on a pixel of the game's picture; the window shows
        the picture scaled to its own size, which it reports."""
        geometry = self.x.xdotool("getwindowgeometry", self.win)
        ww, wh = (int(v) for v in geometry.split("Geometry:")[1].split()[0].split("x"))
        fx, fy = at
        self.x.xdotool("mousemove", "--window", self.win, str(int((fx + 0.5) * ww / self.picture[0])),
                       str(int((fy + 0.5) * wh / self.picture[1])))
        time.sleep(0.3)
        self.x.xdotool("click", "1")
        time.sleep(0.7)

    def changed(self, before, name, box=None):
        """The next screenshot, failing when it shows the same as before
        (inside box when given)."""
        def differs():
            shots.append(self.shot(name))
            a, b = (before, shots[-1]) if box is None else (before.crop(box), shots[-1].crop(box))
            return a.tobytes() != b.tobytes()
        shots = []
        self.x.wait_until(differs, f"change on the screen ({name})", self.host)
        time.sleep(0.5)
        return self.shot(name)

    def output(self, d):
        p = d / "out.txt"
        return p.read_text(errors="replace") if p.exists() else ""

    def test_a_coop_game_hosted_from_the_menu_is_joined_and_played_in_lock_step(self):
        self.hostdir = machine_dir(self.work, "host", "0" * 31 + "1")
        # Once two players are in, the lobby's start is pressed.
        (self.hostdir / "script.txt").write_text("2 start\n")
        self.x = XSession(self, LIMIT, screen="1280x1024x24", base_env=machine_env(self.hostdir))
        out = open(self.hostdir / "out.txt", "w")
        self.addCleanup(out.close)
        self.host = self.x.start([str(FEROX), "-datadir", str(DATA), "-no-widescreen"], env=self.x.env,
                                 stdout=out, stderr=subprocess.STDOUT)
        self.x.focus(WINDOW, self.host)
        time.sleep(1.0)
        self.win = self.x.window(WINDOW)
        menu = self.shot("menu")
        self.picture = menu.size
        xres, yres = self.picture
        x0, y0 = (xres + 1) // 2 - NET_W // 2, (yres + 1) // 2 - NET_H // 2

        # The title menu's focus starts on the right column's top; the
        # Multiplayer button is the left column's fourth.
        self.x.key("Left", "Down", "Down", "Down", "Return")
        screen = self.changed(menu, "multiplayer")
        # Below the search line, whose dots move on their own.
        below = (0, y0 + 40, xres, yres)

        # The main screen: no widget is active at first; Tab reaches the
        # host button, Return presses it.
        self.x.key("Tab", "Return")
        form = self.changed(screen, "host_form", box=below)

        # The host form: the game mode's Co-op button, right of Deathmatch
        # (below the "game_mode" label at the left column's top).  At this
        # picture size the form is arranged tighter than at larger ones:
        # its columns start one line under the background's top, the left
        # one far enough left to leave room for the right one.
        xl, yt = x0 + 9, y0 + CH + 4
        box_y = yt + CH + 2
        coop = (xl + 10 * CW + 8 + (5 * CW + 6) // 2, box_y + (CH + 6) // 2)
        self.click(coop)
        form = self.changed(form, "coop_form", box=below)

        # The game name's field (the second field below the mode) takes
        # the focus when clicked; what it holds is rubbed out and the name
        # typed in.
        name_y = box_y + CH + 6 + 4 + CH + 7
        self.click((xl + 4, name_y + CH // 2 + 2))
        self.x.xdotool("key", "--delay", "40", *["BackSpace"] * 20)
        self.x.xdotool("type", "--delay", "120", GAME_NAME)
        time.sleep(0.5)
        self.changed(form, "typed", box=(xl, name_y, xl + 200, name_y + CH + 6))

        # OK confirms, reached by keyboard: a click on the bare background
        # (above the columns) leaves the field, then the chain starts at
        # cancel and its next is OK.  The game starts again as a host and
        # waits in its lobby for the players.
        self.click((x0 + 4, y0 + 4))
        self.x.key("Tab", "Tab", "Return")
        wait_until(lambda: "Updated player count to 1" in self.output(self.hostdir), "host lobby", LIMIT, self.host)
        self.shot("lobby")

        # The second machine joins the host's address.
        cdir = machine_dir(self.work, "client", "0123456789abcdef0123456789abcdef")
        (cdir / "script.txt").write_text(f"60 press 100\n160 release 100\n{CLIENT_QUIT} quit\n")
        cenv = dict(machine_env(cdir), SDL_VIDEO_DRIVER="dummy")
        cout = open(cdir / "out.txt", "w")
        self.addCleanup(cout.close)
        client = start_process(self, [str(FEROX), "-datadir", str(DATA), "-no-widescreen",
                                      "-net", f"127.0.0.1:{PORT}"], env=cenv, stdout=cout,
                               stderr=subprocess.STDOUT)
        try:
            client.wait(timeout=LIMIT * 2)
        except subprocess.TimeoutExpired:
            self.fail(f"the joining machine still runs:\n{self.output(cdir)[-3000:]}")
        self.assertIn("Client registration complete", self.output(cdir), self.output(cdir)[-3000:])

        # The host is ended through its close box (it may first wait for
        # the machine that left).
        self.assertIsNone(self.host.poll(), self.output(self.hostdir)[-3000:])
        self.x.close_window(WINDOW)
        try:
            self.host.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.host.terminate()
            self.host.wait(timeout=10)
        hout = self.output(self.hostdir)
        self.assertIn("Game start wait ended by host", hout, hout[-3000:])

        a, b = last_run(self.hostdir / "state.log"), last_run(cdir / "state.log")
        common = sorted(set(a) & set(b))
        self.assertGreaterEqual(len(common), 100, f"host {len(a)} ticks, client {len(b)} ticks")
        differ = [t for t in common if a[t] != b[t]]
        self.assertEqual(differ[:5], [], f"{len(differ)} of {len(common)} ticks differ")
        for text in (hout, self.output(cdir)):
            self.assertNotIn("out of sync", text)

        # The form's choices reached the host: the name typed, and a co-op
        # level set on the first level of the list.
        with open(self.hostdir / "save" / "settings.toml", "rb") as f:
            saved = tomllib.load(f)
        self.assertEqual(saved["multiplayer"]["server_name"], GAME_NAME)
        levelset = (self.hostdir / "save" / "addon" / "deathmat" / "levelset.lsp").read_bytes()
        self.assertEqual(levelset, b"(setq net_levels '(\"levels/level00.spe\"))\n\0")


if __name__ == "__main__":
    why = into_private_network()
    if why:
        print(f"skipped={why}")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]])
