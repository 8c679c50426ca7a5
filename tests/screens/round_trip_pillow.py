"""Checks a save's round trip through the save slots with outside readers:
the menu test saves a game in slot 7 through the slot picker, loads it
back through the title menu's Load and keeps the pictures on the way.

- The thumbnails the slot window read (written as PCX) are 160 pixels
  wide with 100 rows of picture above the caption; slot 7's picture is the
  screen's pattern at half size, slot 2's the plain colour it was saved
  with (Pillow).
- The slot window, caught while it previews slot 7, shows that thumbnail's
  picture in its preview box (Pillow).
- The difficulty chosen in the menu on the way is in the settings file
  (tomllib).

usage: round_trip_pillow.py <screens_menu_test executable> <scratch directory>
"""
import os
import shutil
import subprocess
import sys
import tomllib

from PIL import Image


def pattern(x, y):
    # The test's screen pattern, at full size.
    return (x // 2 * 3 + y // 2 * 5) % 200 + 20


def pixels(path):
    with Image.open(path) as im:
        assert im.format == "PCX", (path, im.format)
        assert im.mode == "P", (path, im.mode)
        return im.size, im.load(), im.copy()


def main():
    test, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_AUDIO_DRIVER="dummy", FEROX_SCREENS_OUT=scratch)
    subprocess.run([test, "--gtest_filter=MenuTest.SaveInASlotThenLoadItFromTheMenu"], check=True, env=env,
                   stdout=subprocess.DEVNULL)

    (w7, h7), t7, _ = pixels(os.path.join(scratch, "thumb7.pcx"))
    assert w7 == 160 and h7 > 100, (w7, h7)
    for y in range(100):
        for x in range(160):
            assert t7[x, y] == pattern(2 * x, 2 * y), ((x, y), t7[x, y], pattern(2 * x, 2 * y))

    (w2, h2), t2, _ = pixels(os.path.join(scratch, "thumb2.pcx"))
    assert (w2, h2) == (w7, h7), ((w2, h2), (w7, h7))
    assert all(t2[x, y] == 33 for y in range(100) for x in range(160)), "slot 2's picture"

    with open(os.path.join(scratch, "preview.txt")) as f:
        px, py, loaded = f.read().split(maxsplit=2)
    px, py = int(px), int(py)
    assert loaded.strip().endswith("save0007.spe"), loaded
    (ww, wh), win, _ = pixels(os.path.join(scratch, "slot_window.pcx"))
    assert px + w7 <= ww and py + h7 <= wh, ((px, py), (ww, wh))
    for y in range(h7):
        for x in range(w7):
            assert win[px + x, py + y] == t7[x, y], ((x, y), win[px + x, py + y], t7[x, y])

    with open(os.path.join(scratch, "settings.toml"), "rb") as f:
        doc = tomllib.load(f)
    assert doc["gameplay"]["difficulty"] == "extreme", doc.get("gameplay")
    print("ok: slot 7 saved, previewed and loaded; difficulty extreme")


if __name__ == "__main__":
    main()
