"""The data set played as a person plays it, and the same game played again.

Played: the real game on the data set the build makes, its window on an X
display (Xvfb), keys sent with xdotool and the screenshots Print Screen
writes ("screen.bmp" in the save directory) read with Pillow.  From the
title menu, Start and the campaign prompt lead into the first level, which
is played for about 30 seconds by a fixed script of keys (walk, jump,
climb, fire, switch weapon) in which an ant dies, with replays recorded
and the world-state log on; the window's close box ends the game with
status 0.  The recorded replay is then played back without a window, as
the title menu's idle demo, and its world-state log must be the live one,
tick by tick.  And a game saved at the save point by the start, in the slot
the slot window offers first, is loaded back from the title menu: play goes
on from the tick of the save.

Headless: without a window or keys (dummy drivers), the test seam that
starts straight in the first level runs it for some ticks and exits 0.

    play_test.py FEROX DATA_DIR WORK_DIR [TEST...]
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools, start_process, wait_until  # noqa: E402

FEROX = Path(sys.argv[1]).resolve()
DATA = Path(sys.argv[2]).resolve()
WORK = Path(sys.argv[3]).resolve()
# A limit on each wait: generous, since the suite runs this beside its
# heaviest tests.
LIMIT = 90
# The status bar's height at the bottom of the screen.
BAR = 32
WINDOW = "^Ferox$"

# The start-up script of these runs: the data set's, and a line on standard
# output when an ant dies.  The ant's death makes the only explosion (BOOM)
# there is, so the effects' behaviour, otherwise the data set's, says so at
# an explosion's first tick; printing changes nothing in the game.
WATCH = """
(load "ferox.lsp")
(perm-space)
(defun effect_ai ()
  (if (and (eq (otype) BOOM) (eq (state_time) 0))
      (print "an ant died"))
  (next_picture))
"""
DIED = '"an ant died"'


def count(im, box, test):
    px = im.load()
    x1, y1, x2, y2 = box
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if test(px[x, y]))


def reddish(p):
    return p[0] > 140 and p[1] < 90 and p[2] < 90


def bluish(p):
    return p[2] > 140 and p[0] < 110


def button_blue(p):
    return p[2] > 100 and p[0] < 60 and p[2] > p[1] + 40


def title_menu(im):
    """The title menu is up: its left column of buttons in their blue (a
    slot window or the level covers most of it)."""
    return count(im, (0, 36, 64, 164), button_blue) > 4000


def slot_window(im):
    """A slot window is up: its light grey fills the middle of the screen."""
    return count(im, (130, 45, 290, 160), lambda p: min(p) > 130 and max(p) - min(p) < 30) > 10000


def log_lines(path):
    return path.read_text().splitlines() if path.exists() else []


def complaints(text):
    """Lines in which the game complains about its data.  The data set gives
    no fast, fly or sneaky powers, so the player's drawing says it goes
    without their states and icons; the settings' first SoundFont is not one
    the set links."""
    expected = ("bottom_draw needs ", "Sound: Soundfont not found")
    return [line for line in text.splitlines()
            if any(w in line for w in ("not available yet", "Warning", "does not define", "not found", "rror"))
            and not line.startswith(expected)]


class Run(unittest.TestCase):
    """A fresh save directory with the given settings, and the game's
    environment."""

    def prepare(self, name, settings):
        self.work = WORK / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.save, self.home, runtime = self.work / "save", self.work / "home", self.work / "runtime"
        for d in (self.save, self.home, runtime):
            d.mkdir(mode=0o700)
        # The data set has no title sequence.
        (self.save / "settings.toml").write_text("[gameplay]\nskip_intro = true\n" + settings)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "LANG": "C",
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(self.save),
            "XDG_RUNTIME_DIR": str(runtime),
        }

    def output(self, name):
        out = open(self.work / name, "w")
        self.addCleanup(out.close)
        return out


class Headless(Run):
    def test_the_first_level_runs_some_ticks_and_the_game_exits(self):
        self.prepare("headless", "menu_demos = false\n")
        ticks = 90
        log = self.work / "state.log"  # the work folder is made afresh
        env = dict(self.env, SDL_VIDEO_DRIVER="dummy", FEROX_TEST_TICKS=str(ticks), FEROX_STATE_LOG=str(log))
        with open(self.work / "out.txt", "w") as out:
            rc = subprocess.run([str(FEROX), "-datadir", str(DATA), "-no-widescreen"], env=env, stdout=out,
                                stderr=subprocess.STDOUT, timeout=LIMIT * 2).returncode
        text = (self.work / "out.txt").read_text()
        self.assertEqual(rc, 0, text)
        self.assertEqual(complaints(text), [], text)
        # One line per executed tick of the level, counted from its start.
        lines = log_lines(log)
        self.assertEqual(len(lines), ticks, text)
        numbers = [int(line.split()[0]) for line in lines]
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + ticks)))
        self.assertGreater(len({line.split()[1] for line in lines}), 1, "the world changes as it runs")


class Played(Run):
    def setUp(self):
        tool = missing_tools("Xvfb", "xdotool", "Pillow")
        if tool:
            self.skipTest(f"{tool} is not installed")

    def screenshot(self, game, name):
        # Kept in the build tree for a look.
        return self.x.screenshot(game, self.save / "screen.bmp", self.work / f"{name}.bmp")

    def screen(self, game, name, what, **kw):
        """The screen once it shows what is waited for (see XSession)."""
        return self.x.wait_for_screen(game, self.save / "screen.bmp", self.work / f"{name}.bmp", what, **kw)

    def press(self, game, name, before, *keys, drawn=True):
        """Keys each sent once the game handled the last; the last screen."""
        return self.x.press(game, self.save / "screen.bmp", self.work / f"{name}.bmp", before, *keys, drawn=drawn)

    def start_game(self, log):
        """The game in a window with the world-state log on, its output, and
        its title menu once drawn."""
        # Scripts are found in the save directory, by a relative name.
        (self.save / "watch.lsp").write_text(WATCH)
        self.x = XSession(self, LIMIT, base_env=self.env)
        out = self.output("out.txt")
        game = self.x.start([str(FEROX), "-datadir", str(DATA), "-no-widescreen", "-lsf", "watch.lsp"],
                            env=dict(self.x.env, FEROX_STATE_LOG=str(log)), stdout=out, stderr=subprocess.STDOUT)
        self.x.focus(WINDOW, game)
        menu = self.screen(game, "menu", "title menu", shows=title_menu)
        return game, out, menu

    def start_level(self, game, log, menu):
        """From the title menu into the first level."""
        # Start is the third button on the right; the start level is the
        # first of a campaign, so the game asks which, and Return takes the
        # first button, this data set's.
        start = self.press(game, "on_start", menu, "Down", "Down")
        self.x.key("Return")
        self.screen(game, "campaign", "campaign question", before=start)
        self.x.key("Return")
        self.x.wait_until(lambda: log_lines(log), "level running", game)
        time.sleep(1.0)

    def close(self, game, out):
        """Ends the game with the close box; its output, checked."""
        self.x.close_window(WINDOW)
        rc = game.wait(timeout=LIMIT)
        out.flush()
        text = (self.work / "out.txt").read_text()
        self.assertEqual(rc, 0, text)
        self.assertEqual(complaints(text), [], text)
        return text

    def play(self, live_log):
        """The live game, from the title menu to the window's close."""
        self.prepare("played", "menu_demos = false\nrecord_replays = true\n")
        game, out, menu = self.start_game(live_log)

        self.assertEqual(menu.size, (320, 200))
        self.assertGreater(len(menu.getcolors(65536) or []), 24, "the title picture behind the menu")

        self.start_level(game, live_log, menu)

        # The way of the first level, aiming ahead: right towards the
        # overhang until the ants drop, and shoot them as they come; a jump
        # and the other weapon tried on the way; then on to the ladder,
        # trying it step by step, and up it.
        self.x.xdotool("mousemove", "--window", self.x.window(WINDOW), "620", "230")
        self.x.hold("d", 2.5)
        for _ in range(4):
            self.x.hold("f", 2.0)
            self.x.hold("d", 0.3)
        self.x.key("w")
        self.x.key("e")
        self.x.hold("f", 1.0)
        self.x.key("q")

        # The middle of the run, on the screen.
        level = self.screenshot(game, "middle")
        w, h = level.size
        self.assertEqual(level.size, (320, 200))
        self.assertNotEqual(menu.tobytes(), level.tobytes(), "the menu gave way to the level")
        # The status bar at the bottom: its heart; the player in the view
        # above it, in its blue; many colours, so not the error box.
        self.assertGreater(count(level, (0, h - BAR, 40, h), reddish), 10, "the status bar's heart")
        self.assertGreater(count(level, (0, 0, w, h - BAR), bluish), 20, "the player")
        self.assertGreater(len(level.getcolors(65536) or []), 24, "a lit level, not an error box")

        for _ in range(2):
            self.x.hold("d", 0.6)
            self.x.hold("f", 0.8)
        self.x.hold("d", 0.7)
        for _ in range(6):
            self.x.hold("d", 0.12)
            self.x.hold("w", 0.5)
        self.x.hold("w", 2.0)
        self.screenshot(game, "end")
        self.assertIsNone(game.poll(), "the game is still running")

        # The close box ends the game.
        text = self.close(game, out)
        self.assertIn(DIED, text, "an ant died on the way")

    def play_back(self, replay, log, ticks):
        """The replay, played as the title menu's idle demo without a window,
        until its log has as many lines as the live one and grows no more."""
        self.prepare("replayed", "menu_demos = true\n")
        shutil.copytree(replay.parent, self.save / "replays")
        (self.save / "watch.lsp").write_text(WATCH)
        (self.save / "demo.lsp").write_text(f'(load "watch.lsp")\n(setq demos (list "replays/{replay.name}"))\n')
        env = dict(self.env, SDL_VIDEO_DRIVER="dummy", FEROX_STATE_LOG=str(log))
        out = self.output("out.txt")
        game = start_process(self, [str(FEROX), "-datadir", str(DATA), "-no-widescreen", "-lsf", "demo.lsp"],
                             env=env, stdout=out, stderr=subprocess.STDOUT)
        # The menu waits 10 s before its demo, which plays at the game's pace.
        wait_until(lambda: len(log_lines(log)) >= ticks, "whole replay", LIMIT * 2, game)
        time.sleep(2.0)
        game.terminate()
        game.wait(timeout=LIMIT)
        out.flush()
        return (self.work / "out.txt").read_text()

    def test_a_played_game_is_recorded_and_plays_back_the_same(self):
        live_log, replay_log = WORK / "played.log", WORK / "replayed.log"
        for log in (live_log, replay_log):
            log.unlink(missing_ok=True)
        self.play(live_log)
        live = log_lines(live_log)
        replays = sorted((self.save / "replays").glob("*.dat"))
        self.assertEqual(len(replays), 1, "one recording of the one game")

        text = self.play_back(replays[0], replay_log, len(live))
        replayed = log_lines(replay_log)
        self.assertGreater(len(live), 150, "the level was played for a while")
        for i, (a, b) in enumerate(zip(live, replayed)):
            self.assertEqual(a, b, f"tick {i} of the replay differs from the live game")
        self.assertEqual(len(replayed), len(live), "the replay holds every tick")
        self.assertIn(DIED, text, "the ant dies in the replay too")

    def test_a_game_saved_in_a_slot_loads_back_from_the_title_menu(self):
        self.prepare("saved", "menu_demos = false\n")
        log = self.work / "state.log"
        game, out, menu = self.start_game(log)
        self.start_level(game, log, menu)

        # The save point stands three tiles right of the start: walk onto
        # it and press down; the slot window opens while the tick waits.
        self.x.hold("d", 0.6)
        self.x.hold("s", 0.4)
        window = self.screen(game, "save_window", "save window", shows=slot_window)
        asked_at = int(log_lines(log)[-1].split()[0])
        # The window is drawn over the frozen play field; the slot pointer
        # starts on the first slot, which Return takes (the direction keys
        # put the mouse pointer on it, giving it the focus).  Down shows the
        # second slot's preview; back up on the first, as empty, nothing
        # new is drawn.
        slot = self.press(game, "save_slot", window, "Down")
        self.press(game, "save_slot", slot, "Up", drawn=False)
        self.x.key("Return")
        self.x.wait_until((self.save / "save0001.spe").exists, "save in slot 1", game)
        # Play goes on: some ticks more in the log.
        self.x.wait_until(lambda: int(log_lines(log)[-1].split()[0]) > asked_at + 5, "play after the save", game)
        saved = log_lines(log)
        self.assertGreater(int(saved[-1].split()[0]), asked_at + 5, "the game goes on after saving")

        # Escape opens the title menu; Load is the fourth button on the
        # right (below Back, the difficulty and Start); the slot window
        # offers only the slot saved, on which the pointer starts.
        self.x.key("Escape")
        menu = self.screen(game, "menu_in_game", "title menu over the game", shows=title_menu)
        self.assertNotEqual(window.tobytes(), menu.tobytes())
        on_load = self.press(game, "on_load", menu, "Down", "Down", "Down")
        self.x.key("Return")
        load = self.screen(game, "load_window", "load window", before=on_load, shows=slot_window)
        # Only the first slot can be taken: the pointer's moves off it and
        # back draw nothing new.
        self.press(game, "load_slot", load, "Down", "Up", drawn=False)
        self.x.key("Return")

        # Play goes on from the saved game: the ticks count on from the
        # one the save was made in.
        def loaded():
            ticks = [int(line.split()[0]) for line in log_lines(log)[len(saved):]]
            return any(t <= asked_at + 2 for t in ticks)
        self.x.wait_until(loaded, "game loaded from slot 1", game)
        time.sleep(1.0)
        after = [int(line.split()[0]) for line in log_lines(log)[len(saved):]]
        back = next(t for t in after if t <= asked_at + 2)
        self.assertGreaterEqual(back, asked_at, "play resumes at the tick of the save")
        level = self.screenshot(game, "loaded")
        self.assertGreater(count(level, (0, 200 - BAR, 40, 200), reddish), 10, "the status bar's heart")
        self.assertGreater(count(level, (0, 0, 320, 200 - BAR), bluish), 20, "the player")
        self.close(game, out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
