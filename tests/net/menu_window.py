"""What the tests that play network games from the title menu share: a
machine's own folders and settings, the real game in a window of an X
display of its own (Xvfb) looked at through the screenshots Print Screen
writes, clicks on pixels of the game's picture, the way from the title menu
to the multiplayer screens, and the last run of a world-state log.

    class Row(MenuCase):
        def test_it(self):
            d = machine_dir(self.work, "host", identity)
            game = GameWindow(self, d, self.work, self.game_argv())
            screen = game.open_multiplayer()

    if __name__ == "__main__":
        main()
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools, start_process  # noqa: E402
from netproc import agree_ticks, into_private_network  # noqa: E402

LIMIT = 90
WINDOW = "^Ferox$"
PORT = 20202          # the port a host listens on unless told otherwise

# The data set's multiplayer background ("net_screen") is 300 x 170, the
# window font's cells 6 x 10, the OK image 32 x 16: where the screens put
# their widgets follows from these and the picture's size.
NET_W, NET_H, CW, CH = 300, 170, 6, 10


def last_run(path, offset=0):
    """Tick -> hash of the last run in a world-state log, from byte offset
    on: a restarted game (the title menu's, then the network game's)
    begins its ticks again."""
    runs, previous = [{}], None
    if path.exists():
        with open(path, "rb") as f:
            f.seek(offset)
            text = f.read().decode(errors="replace")
        for line in text.splitlines():
            parts = line.split()
            if len(parts) < 2 or not parts[0].isdigit():
                continue
            tick = int(parts[0])
            if previous is not None and tick < previous:
                runs.append({})
            previous = tick
            runs[-1].setdefault(tick, parts[1])
    return runs[-1]


def agree(test, a, b, outputs, at_least=100):
    """Two runs (tick -> hash) agree on every tick both hold (at least
    at_least of them), and neither machine said it fell out of step
    (outputs: what they printed)."""
    common = agree_ticks(test, a, b, at_least, what=f"{len(a)} and {len(b)} ticks")
    test.assertNotIn("out of sync", outputs)
    return common


def title_menu(im):
    """The title menu is up: the picture behind it has many colours (the
    window is black before)."""
    return len(im.getcolors(1 << 16) or []) > 24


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
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(d / "home"),
        "LANG": "C",
        "SDL_AUDIO_DRIVER": "dummy",
        "XDG_RUNTIME_DIR": str(d / "runtime"),
        "FEROX_SAVE_PATH": str(d / "save"),
        "FEROX_STATE_LOG": str(d / "state.log"),
    }
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    if (d / "script.txt").exists():
        env["FEROX_TEST_SCRIPT"] = str(d / "script.txt")
    return env


def output(d):
    p = d / "out.txt"
    return p.read_text(errors="replace") if p.exists() else ""


def start_headless(test, d, argv):
    """The game without a window (SDL's dummy video), printing into the
    machine's out.txt; the test's clean-up stops it."""
    out = open(d / "out.txt", "w")
    test.addCleanup(out.close)
    return start_process(test, argv, env=dict(machine_env(d), SDL_VIDEO_DRIVER="dummy"), stdout=out,
                         stderr=subprocess.STDOUT)


class GameWindow:
    """The game started in a window on an X display of its own, with the
    input focus; `picture` is the size of the game's picture (the
    screenshots'), x0/y0 the multiplayer background's corner on it."""

    def __init__(self, test, d, shots, argv):
        self.test = test
        self.dir = d
        self.shots = shots
        self.x = XSession(test, LIMIT, screen="1280x1024x24", base_env=machine_env(d))
        out = open(d / "out.txt", "w")
        test.addCleanup(out.close)
        self.proc = self.x.start(argv, env=self.x.env, stdout=out, stderr=subprocess.STDOUT)
        self.x.focus(WINDOW, self.proc)
        # Keys sent before the title menu is up go to no screen.
        self.menu = self.screen("menu", "title menu", shows=title_menu)
        self.win = self.x.window(WINDOW)
        self.picture = self.menu.size
        xres, yres = self.picture
        self.x0, self.y0 = (xres + 1) // 2 - NET_W // 2, (yres + 1) // 2 - NET_H // 2

    def output(self):
        return output(self.dir)

    def shot_files(self, name):
        """Where the game writes a screenshot, and where it is kept."""
        return self.dir / "save" / "screen.bmp", self.shots / f"{name}.bmp"

    def shot(self, name):
        return self.x.screenshot(self.proc, *self.shot_files(name))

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

    def screen(self, name, what, **kw):
        """The screen once it shows what is waited for, drawn whole (see
        XSession.wait_for_screen); kept as name.bmp."""
        return self.x.wait_for_screen(self.proc, *self.shot_files(name), what, **kw)

    def below_search_line(self):
        """The part of the picture below the multiplayer main screen's
        search line, whose dots move on their own."""
        return (0, self.y0 + 40, self.picture[0], self.picture[1])

    def open_multiplayer(self):
        """From the title menu to the multiplayer main screen: the menu's
        focus starts on the right column's top; the Multiplayer button is
        the left column's fourth.  Each direction key lights the button it
        moves to, and moves the pointer there: Return waits for the last
        one's answer, or it could press the button the pointer left.  The
        main screen once drawn."""
        on_multiplayer = self.x.press(self.proc, *self.shot_files("on_multiplayer"), self.menu,
                                      "Left", "Down", "Down", "Down")
        self.x.key("Return")
        return self.screen("multiplayer", "multiplayer main screen", before=on_multiplayer)

    def close(self, limit=LIMIT):
        """Closes the window by its close box; the exit status, or None when
        the game still runs after limit seconds."""
        self.x.close_window(WINDOW)
        try:
            return self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            return None


class MenuCase(unittest.TestCase):
    """A test of one script, given FEROX DATA_DIR WORK_DIR (see main):
    skipped without Xvfb, xdotool or Pillow; `work` is a clean folder of
    its own."""

    ferox = data = root = None

    def setUp(self):
        tool = missing_tools("Xvfb", "xdotool", "Pillow")
        if tool:
            self.skipTest(f"{tool} is not installed")
        self.work = self.root / type(self).__name__
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)

    def game_argv(self, *args):
        """The game on the data set at its smallest picture (320 x 200)."""
        return [str(self.ferox), "-datadir", str(self.data), "-no-widescreen", *args]


def main():
    """Runs the calling script's tests inside a private network; prints
    "skipped=<reason>" and passes when none can be made."""
    MenuCase.ferox, MenuCase.data, MenuCase.root = (Path(a).resolve() for a in sys.argv[1:4])
    why = into_private_network()
    if why:
        print(f"skipped={why}")
        sys.exit(0)
    unittest.main(module="__main__", argv=[sys.argv[0]])
