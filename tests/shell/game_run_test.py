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

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools  # noqa: E402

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


class GameRun(unittest.TestCase):
    def setUp(self):
        tool = missing_tools("Xvfb", "xdotool", "Pillow")
        if tool:
            self.skipTest(f"{tool} is not installed")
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
        self.x = XSession(self, LIMIT, base_env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                 "HOME": str(self.home), "LANG": "C", "SDL_AUDIO_DRIVER": "dummy",
                                                 "FEROX_SAVE_PATH": str(self.save)})
        self.env = self.x.env

    def screenshot(self, game):
        # Kept beside the test's output for a look when it fails.
        self.shots = getattr(self, "shots", 0) + 1
        return self.x.screenshot(game, self.save / "screen.bmp", WORK / f"shot{self.shots}.bmp")

    def changed_columns(self, a, b):
        self.assertEqual(a.size, b.size)
        w, h = a.size
        pa, pb = a.load(), b.load()
        return sorted({x for y in range(FIRST_ROW, h) for x in range(w) if pa[x, y] != pb[x, y]})

    def test_a_level_given_with_f_is_played_with_the_keys(self):
        out = open(WORK / "out.txt", "w")
        self.addCleanup(out.close)
        game = self.x.start([str(FEROX), "-datadir", str(self.data), "-f", "levels/demo.spe", "-no-widescreen"],
                            env=self.env, stdout=out, stderr=subprocess.STDOUT)
        self.x.focus("^Ferox$", game)

        # The menu: Start is the third button of the right-hand column,
        # which the arrow keys walk the pointer down to.
        time.sleep(1.0)
        menu = self.screenshot(game)
        self.x.key("Down", "Down", "Return")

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
        self.x.hold("d", 0.4)
        time.sleep(1.3)
        after = self.screenshot(game)
        changed = self.changed_columns(still, after)
        self.assertTrue(changed, "the key moved the player")
        self.assertGreaterEqual(changed[0], PLAYER_LEFT - 2, "nothing moved to the left")
        self.assertGreater(changed[-1], PLAYER_LEFT + 20, "the player walked right")

        # Alt+X ends the game.
        self.x.chord("alt", "x")
        rc = game.wait(timeout=LIMIT)
        out.flush()
        self.assertEqual(rc, 0, (WORK / "out.txt").read_text())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
