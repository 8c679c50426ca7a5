"""The level editor used as a person uses it, on the data set the build makes.

The real game in a window on an X display (Xvfb), keys and clicks sent
with xdotool, the screenshots Print Screen writes ("screen.bmp" in the save
directory) read with Pillow.  From the title menu the Editor button opens
the editor on the start level; a foreground tile is taken from the rock
under the pointer and painted into the air, a HEALTH pick-up is taken from
the object window and put down, the level is saved ('S', into the save
directory of this run) and the window's close box ends the game.  The
saved level is then read by a reader written here from the file format
alone, and played without a window (the test seam that starts straight in
the start level and ends after some ticks): the painted tile and the
pick-up are in the world the game loaded.

    window_test.py FEROX DATA_DIR WORK_DIR [TEST...]
"""

import os
import shutil
import struct
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import XSession, missing_tools  # noqa: E402

FEROX = Path(sys.argv[1]).resolve()
DATA = Path(sys.argv[2]).resolve()
WORK = Path(sys.argv[3]).resolve()
LIMIT = 90
WINDOW = "^Ferox$"
LEVEL = "levels/level00.spe"


# --- The level file, read from its format alone ----------------------------

def read_level(path):
    """The foreground map (width, height, tiles) and the objects (type name,
    x, y) of a level file."""
    data = path.read_bytes()
    if data[:8] != b"SPEC1.0\0":
        raise AssertionError(f"{path}: not an archive")
    (count,) = struct.unpack_from("<H", data, 8)
    pos, entries = 10, {}
    for _ in range(count):
        _, length = struct.unpack_from("<BB", data, pos)
        name = data[pos + 2:pos + 1 + length].decode("latin-1")
        pos += 2 + length
        _, size, offset = struct.unpack_from("<BII", data, pos)
        pos += 9
        entries[name] = (offset, size)

    offset, _ = entries["fgmap"]
    w, h = struct.unpack_from("<II", data, offset)
    tiles = struct.unpack_from(f"<{w * h}H", data, offset + 8)

    # The objects: the type names, then one entry per field with a storage
    # byte before the values of every object.
    at = entries["object_descripitions"][0]
    (types,) = struct.unpack_from("<H", data, at)
    at = entries["describe_names"][0]
    names = []
    for _ in range(types):
        n = data[at]
        names.append(data[at + 1:at + n].decode("latin-1"))
        at += 1 + n
    (n,) = struct.unpack_from("<I", data, entries["object_list"][0])
    kinds = struct.unpack_from(f"<{n}H", data, entries["type"][0] + 1)
    xs = struct.unpack_from(f"<{n}i", data, entries["x"][0] + 1)
    ys = struct.unpack_from(f"<{n}i", data, entries["y"][0] + 1)
    objects = [(names[k], xs[i], ys[i]) for i, k in enumerate(kinds)]
    return w, h, tiles, objects


def count(im, box, test):
    px = im.load()
    x1, y1, x2, y2 = box
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if test(px[x, y]))


def rocky(p):
    return p[0] > p[2] + 30


def complaints(text):
    """Lines in which the game complains (the data set's known gaps left
    out, as the play test does)."""
    expected = ("bottom_draw needs ", "Sound: Soundfont not found")
    return [line for line in text.splitlines()
            if any(w in line for w in ("not available yet", "Warning", "does not define", "not found", "rror"))
            and not line.startswith(expected)]


class Edited(unittest.TestCase):
    def setUp(self):
        tool = missing_tools("Xvfb", "xdotool", "Pillow")
        if tool:
            self.skipTest(f"{tool} is not installed")
        self.work = WORK / "edited"
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.save, self.home, runtime = self.work / "save", self.work / "home", self.work / "runtime"
        for d in (self.save, self.home, runtime):
            d.mkdir(mode=0o700)
        (self.save / "settings.toml").write_text("[gameplay]\nskip_intro = true\nmenu_demos = false\n")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "LANG": "C",
            "SDL_AUDIO_DRIVER": "dummy",
            "FEROX_SAVE_PATH": str(self.save),
            "XDG_RUNTIME_DIR": str(runtime),
        }

    def shot(self, game, name):
        # Kept in the build tree for a look.
        return self.x.screenshot(game, self.save / "screen.bmp", self.work / f"{name}.bmp")

    def screen(self, game, name, what, **kw):
        """The screen once it shows what is waited for (see XSession)."""
        return self.x.wait_for_screen(game, self.save / "screen.bmp", self.work / f"{name}.bmp", what, **kw)

    def pointer(self, at):
        """The pointer on a pixel of the game's picture: the window shows the
        picture scaled to its size, which the window reports."""
        geometry = self.x.xdotool("getwindowgeometry", self.win)
        size = geometry.split("Geometry:")[1].split()[0]
        ww, wh = (int(v) for v in size.split("x"))
        fx, fy = at
        self.x.xdotool("mousemove", "--window", self.win, str(int((fx + 0.5) * ww / self.picture[0])),
                       str(int((fy + 0.5) * wh / self.picture[1])))
        time.sleep(0.3)

    def click(self, at):
        self.pointer(at)
        self.x.xdotool("click", "1")
        time.sleep(0.5)

    def test_a_tile_and_an_object_placed_in_the_editor_are_saved_and_played(self):
        original = (DATA / LEVEL).read_bytes()
        # The editor's view starts at the level's top left corner, one
        # picture pixel to a world pixel, 16-pixel tiles: these are a cell
        # of rock and a cell of air in the first cave of the start level,
        # and a place on its floor near the start (HEALTH stands on its
        # bottom edge).
        rock, air, floor = (100, 320), (200, 200), (240, 286)
        cell = (air[0] // 16, air[1] // 16)
        (self.save / "levels").mkdir()

        self.x = XSession(self, LIMIT, screen="1600x1200x24", base_env=self.env)
        with open(self.work / "out.txt", "w") as out:
            game = self.x.start([str(FEROX), "-datadir", str(DATA), "-no-widescreen"], env=self.x.env,
                                stdout=out, stderr=subprocess.STDOUT)
            self.x.focus(WINDOW, game)
            # The title picture behind the menu has many colours.
            menu = self.screen(game, "menu", "title menu", shows=lambda im: len(im.getcolors(65536) or []) > 24)

            # The title menu's focus starts on the right column's top;
            # the Editor button is the left column's last (each direction
            # key lights the button it moves to).
            # The editor draws a picture of its own size (640 x 400).
            on_editor = self.x.press(game, self.save / "screen.bmp", self.work / "on_editor.bmp", menu,
                                     "Left", "Down", "Down", "Down", "Down")
            self.x.key("Return")
            editor = self.screen(game, "editor", "editor", before=on_editor, shows=lambda im: im.size == (640, 400))
            self.win = self.x.window(WINDOW)
            self.picture = editor.size
            # The editor's menu bar along the bottom: a light strip.
            bar = [editor.getpixel((x, 395)) for x in range(0, 640, 8)]
            self.assertGreater(sum(1 for p in bar if min(p) > 150), len(bar) // 2, "the menu bar")
            box = (cell[0] * 16, cell[1] * 16, cell[0] * 16 + 16, cell[1] * 16 + 16)
            self.assertLess(count(editor, box, rocky), 10, "air in the cell to paint")

            # The tile under the pointer becomes the current one (the
            # backquote key); a left click in the air paints it there.
            self.pointer(rock)
            self.x.key("grave")
            self.click(air)
            self.pointer((300, 100))

            # The object window ('o') lists the types by name at the top
            # left; a click makes an entry the current one and a second
            # click takes it.  The new object follows the pointer until a
            # click puts it down.
            self.x.key("o")
            names = (0, 0, 60, 150)
            listed = self.screen(game, "objects", "object window", before=editor, box=names)
            # The data set's listable types in name order: AMMO, ANT_ROOF,
            # DOOR, EXIT, FINISH, HEALTH...; rows of 11 pixels.
            health = (20, 18 + 11 * 5)
            self.assertNotEqual(listed.crop((0, 0, 60, 150)).tobytes(), editor.crop((0, 0, 60, 150)).tobytes(),
                                "the object window")
            self.click(health)
            self.click(health)
            self.pointer((200, 250))
            self.click(floor)
            self.pointer((300, 100))
            placed = self.shot(game, "placed")
            self.assertGreater(count(placed, box, rocky), 100, "rock painted into the air")
            near = (floor[0] - 8, floor[1] - 16, floor[0] + 8, floor[1])
            self.assertNotEqual(placed.crop(near).tobytes(), editor.crop(near).tobytes(), "the pick-up on the floor")

            # 'S' saves the level under its name, into the save directory.
            self.x.key("S")
            saved = self.save / LEVEL
            self.x.wait_until(lambda: saved.exists() and saved.stat().st_size > 0, "saved level", game)
            time.sleep(1.0)
            self.assertIsNone(game.poll(), "the game is still running")
            self.x.close_window(WINDOW)
            rc = game.wait(timeout=LIMIT)
        text = (self.work / "out.txt").read_text()
        self.assertEqual(rc, 0, text)
        self.assertEqual(complaints(text), [], text)
        self.assertNotEqual(menu.tobytes(), editor.tobytes())
        self.assertEqual((DATA / LEVEL).read_bytes(), original, "the data set's level is untouched")

        # The file: the painted cell holds the rock's tile, nothing else
        # changed on the map, and one HEALTH more stands where it was put.
        w, h, tiles, objects = read_level(DATA / LEVEL)
        w2, h2, tiles2, objects2 = read_level(saved)
        self.assertEqual((w2, h2), (w, h))
        rock_tile = tiles[(rock[1] // 16) * w + rock[0] // 16]
        self.assertNotEqual(rock_tile, 0)
        changed = [(i % w, i // w, b) for i, (a, b) in enumerate(zip(tiles, tiles2)) if a != b]
        self.assertEqual(changed, [(cell[0], cell[1], rock_tile)])
        added = sorted(set(objects2) - set(objects))
        self.assertEqual(len(objects2), len(objects) + 1, objects2)
        self.assertEqual(len(added), 1, added)
        name, ox, oy = added[0]
        self.assertEqual(name, "HEALTH")
        self.assertLessEqual(abs(ox - floor[0]) + abs(oy - floor[1]), 4, added)

        # Played: the game starts in the start level, which the save
        # directory's copy now stands for; each HEALTH says where it is and
        # what the painted cell holds.
        (self.save / "check.lsp").write_text(
            '(load "ferox.lsp")\n(perm-space)\n'
            f'(defun health_ai () (print (list (x) (y) (fg_tile {cell[0]} {cell[1]}))) (next_picture) T)\n')
        env = dict(self.env, SDL_VIDEO_DRIVER="dummy", FEROX_TEST_TICKS="5")
        played = subprocess.run([str(FEROX), "-datadir", str(DATA), "-no-widescreen", "-lsf", "check.lsp"], env=env,
                                capture_output=True, text=True, timeout=LIMIT * 2)
        output = played.stdout + played.stderr
        self.assertEqual(played.returncode, 0, output)
        self.assertIn(f"({ox} {oy} {rock_tile})", output, "the new pick-up, and the tile, in the running level")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
