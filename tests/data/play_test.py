"""The data set played as a person plays it: the real game on the data set
the build makes, its window on an X display (Xvfb), keys sent with xdotool
and the screenshots Print Screen writes ("screen.bmp" in the save directory)
read with Pillow.  From the title menu, Start and the campaign prompt lead
into the first level; the player walks and fires there under the status
bar, and Alt+X ends the game with status 0 and no complaint from the game
about its data.

    play_test.py FEROX DATA_DIR WORK_DIR
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

FEROX = Path(sys.argv[1])
DATA = Path(sys.argv[2])
WORK = Path(sys.argv[3])
# A limit on each wait, generous: the suite runs this beside its heaviest
# tests, and a loaded machine can take long to map and focus a window.
LIMIT = 90
# The status bar's height at the bottom of the screen.
BAR = 32


def wait_until(predicate, what, proc=None):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        if predicate():
            return
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"{what}: the process ended ({proc.returncode})")
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {LIMIT} s")


def count(im, box, test):
    px = im.load()
    x1, y1, x2, y2 = box
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if test(px[x, y]))


def reddish(p):
    return p[0] > 140 and p[1] < 90 and p[2] < 90


def bluish(p):
    return p[2] > 140 and p[0] < 110


class Play(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        try:
            import PIL.Image  # noqa: F401
        except ImportError:
            self.skipTest("Pillow is not installed")
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        self.save, self.home, runtime = WORK / "save", WORK / "home", WORK / "runtime"
        for d in (self.save, self.home, runtime):
            d.mkdir(mode=0o700)
        # The data set has no title sequence and no replays for the menu.
        (self.save / "settings.toml").write_text("[gameplay]\nskip_intro = true\nmenu_demos = false\n")

        # Xvfb picks a free display itself and writes its number to the
        # pipe: picking one here would race with other tests starting their
        # own at the same time.
        read_end, write_end = os.pipe()
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise AssertionError(f"Xvfb gave no display ({self.xvfb.poll()})")
        self.display = f":{number}"
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "LANG": "C",
            "DISPLAY": self.display,
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(self.save),
            "XDG_RUNTIME_DIR": str(runtime),
        }

    def start(self, argv, **kw):
        proc = subprocess.Popen(argv, **kw)

        def stop():
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.addCleanup(stop)
        return proc

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=LIMIT,
                              capture_output=True, text=True).stdout

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def focus(self, game):
        def focused():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ferox$"], env=self.env,
                                   timeout=LIMIT, capture_output=True, text=True)
            windows = found.stdout.split() if found.returncode == 0 else []
            return bool(windows) and subprocess.run(["xdotool", "windowfocus", windows[0]], env=self.env,
                                                    timeout=LIMIT, capture_output=True).returncode == 0
        # The window may be made anew while the renderer starts.
        wait_until(focused, "game window with the input focus", game)
        time.sleep(1.0)
        wait_until(focused, "game window with the input focus", game)

    def screenshot(self, game, name):
        from PIL import Image
        shot = self.save / "screen.bmp"
        if shot.exists():
            shot.unlink()
        self.xdotool("key", "Print")
        wait_until(lambda: shot.exists() and shot.stat().st_size > 0, "screenshot", game)
        time.sleep(0.2)
        # Kept in the build tree for a look.
        shutil.copy(shot, WORK / f"{name}.bmp")
        with Image.open(shot) as im:
            return im.convert("RGB").copy()

    def test_the_first_level_is_played_from_the_title_menu(self):
        out = open(WORK / "out.txt", "w")
        self.addCleanup(out.close)
        game = self.start([str(FEROX), "-datadir", str(DATA), "-no-widescreen"], env=self.env, stdout=out,
                          stderr=subprocess.STDOUT)
        self.focus(game)
        time.sleep(1.0)

        menu = self.screenshot(game, "menu")
        self.assertEqual(menu.size, (320, 200))
        self.assertGreater(len(menu.getcolors(65536) or []), 24, "the title picture behind the menu")

        # Start is the third button on the right; the start level is the
        # first of a campaign, so the game asks which, and Return takes the
        # first button, this data set's.
        for key in ("Down", "Down", "Return"):
            self.xdotool("key", "--delay", "150", key)
            time.sleep(0.3)
        time.sleep(1.0)
        self.xdotool("key", "Return")
        time.sleep(2.5)

        level = self.screenshot(game, "level")
        w, h = level.size
        self.assertEqual(level.size, (320, 200))
        self.assertNotEqual(menu.tobytes(), level.tobytes(), "the menu gave way to the level")
        # The status bar at the bottom: its heart; the player in the view
        # above it, in its blue.
        self.assertGreater(count(level, (0, h - BAR, 40, h), reddish), 10, "the status bar's heart")
        self.assertGreater(count(level, (0, 0, w, h - BAR), bluish), 20, "the player")
        self.assertGreater(len(level.getcolors(65536) or []), 24, "a lit level, not an error box")

        # Walking right moves the view, firing makes shots; the game goes on.
        self.hold("d", 1.5)
        self.hold("f", 1.0)
        walked = self.screenshot(game, "walked")
        self.assertNotEqual(level.tobytes(), walked.tobytes(), "the player moved")
        for _ in range(3):
            self.hold("d", 1.0)
            self.hold("f", 1.5)
        self.assertIsNone(game.poll(), "the game is still running")

        self.xdotool("keydown", "alt", "keydown", "x")
        time.sleep(0.4)
        self.xdotool("keyup", "x", "keyup", "alt")
        rc = game.wait(timeout=LIMIT)
        out.flush()
        text = (WORK / "out.txt").read_text()
        self.assertEqual(rc, 0, text)
        # The data set gives no fast, fly or sneaky powers, so the player's
        # drawing says it goes without their states and icons; the settings'
        # first SoundFont is not one the set links.
        expected = ("bottom_draw needs ", "Sound: Soundfont not found")
        complaints = [l for l in text.splitlines()
                      if any(w in l for w in ("not available yet", "Warning", "does not define", "not found",
                                              "rror"))
                      and not l.startswith(expected)]
        self.assertEqual(complaints, [], text)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
