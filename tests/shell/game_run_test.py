"""The real game as a player meets it: a small data set made by the
project's own writers, the game's window on an X display (Xvfb), keys sent
with xdotool, and the screenshots Print Screen writes ("screen.bmp" in the
save directory) read with Pillow.  The game opens at its title menu; the
arrow keys reach Start and Return starts the level given with -f; the
player stands still until a key is held, walks right while it is, and
Alt+X ends the game with status 0.

    game_run_test.py FEROX DEMO_DATA WORK_DIR
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

FEROX = Path(sys.argv[1])
DEMO_DATA = Path(sys.argv[2])
WORK = Path(sys.argv[3])
# A limit on each wait, so that a game that never shows its window fails
# the test instead of hanging it; generous, since the suite runs this beside
# its heaviest tests.
LIMIT = 90
# Rows below the transient message line, which the screenshot key's own
# notice occupies for a second.
FIRST_ROW = 30
# The player starts at x = 50, a sprite 10 pixels wide centred there.
PLAYER_LEFT = 45


def wait_until(predicate, what, proc=None):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        if predicate():
            return
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"{what}: the process ended ({proc.returncode})")
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {LIMIT} s")


class GameRun(unittest.TestCase):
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
        self.data, self.save, self.home = WORK / "data", WORK / "save", WORK / "home"
        for d in (self.save, self.home):
            d.mkdir()
        subprocess.run([str(DEMO_DATA), str(self.data)], check=True, timeout=LIMIT)
        # A player who has seen the title sequence turns it off, and the
        # menu plays no replays after a pause: neither has art or files in
        # this data set.
        (self.save / "settings.toml").write_text("[gameplay]\nskip_intro = true\nmenu_demos = false\n")

        # Xvfb picks a free display itself and writes its number into a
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

    def game_window(self):
        # Finding nothing is not an error here: the window may not be up yet.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ferox$"], env=self.env,
                               timeout=LIMIT, capture_output=True, text=True)
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

    def screenshot(self, game):
        from PIL import Image
        shot = self.save / "screen.bmp"
        if shot.exists():
            shot.unlink()
        self.xdotool("key", "Print")
        wait_until(lambda: shot.exists() and shot.stat().st_size > 0, "screenshot", game)
        time.sleep(0.2)  # the file is moved into place whole; let the game go on
        # Kept beside the test's output for a look when it fails.
        self.shots = getattr(self, "shots", 0) + 1
        shutil.copy(shot, WORK / f"shot{self.shots}.bmp")
        with Image.open(shot) as im:
            return im.convert("RGB").copy()

    def changed_columns(self, a, b):
        self.assertEqual(a.size, b.size)
        w, h = a.size
        pa, pb = a.load(), b.load()
        return sorted({x for y in range(FIRST_ROW, h) for x in range(w) if pa[x, y] != pb[x, y]})

    def test_a_level_given_with_f_is_played_with_the_keys(self):
        out = open(WORK / "out.txt", "w")
        self.addCleanup(out.close)
        game = self.start([str(FEROX), "-datadir", str(self.data), "-f", "levels/demo.spe", "-no-widescreen"],
                          env=self.env, stdout=out, stderr=subprocess.STDOUT)
        # Keys go to the window with the input focus, which it takes once it
        # is viewable (there is no window manager to give it).  The window
        # may be made anew while the renderer starts: focus the one that is
        # there once the game has settled.
        def focused():
            window = self.game_window()
            return window is not None and subprocess.run(["xdotool", "windowfocus", window], env=self.env,
                                                         timeout=LIMIT, capture_output=True).returncode == 0
        wait_until(focused, "game window with the input focus", game)
        time.sleep(1.0)
        wait_until(focused, "game window with the input focus", game)

        # The menu: Start is the third button of the right-hand column,
        # which the arrow keys walk the pointer down to.
        time.sleep(1.0)
        menu = self.screenshot(game)
        for key in ("Down", "Down", "Return"):
            self.xdotool("key", "--delay", "150", key)
            time.sleep(0.3)

        # The player falls onto the ground and stands there: nothing moves.
        time.sleep(2.0)
        before = self.screenshot(game)
        self.assertTrue(self.changed_columns(menu, before), "the menu gave way to the level")
        self.assertEqual(before.size, (320, 200))
        time.sleep(1.3)
        still = self.screenshot(game)
        self.assertEqual(self.changed_columns(before, still), [], "nothing moves without a key")

        # Holding the right key walks the player to the right (not so far
        # that the view scrolls: the level's border would move too).
        time.sleep(1.3)
        self.xdotool("keydown", "d")
        time.sleep(0.4)
        self.xdotool("keyup", "d")
        time.sleep(1.3)
        after = self.screenshot(game)
        changed = self.changed_columns(still, after)
        self.assertTrue(changed, "the key moved the player")
        self.assertGreaterEqual(changed[0], PLAYER_LEFT - 2, "nothing moved to the left")
        self.assertGreater(changed[-1], PLAYER_LEFT + 20, "the player walked right")

        # Alt+X ends the game.
        self.xdotool("keydown", "alt", "keydown", "x")
        time.sleep(0.4)
        self.xdotool("keyup", "x", "keyup", "alt")
        rc = game.wait(timeout=LIMIT)
        out.flush()
        self.assertEqual(rc, 0, (WORK / "out.txt").read_text())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
