"""Checks the picture that the script built-in screen_shot writes with
Pillow, an independent reader: its size, every pixel and the palette must
be those of the game's screen and palette.

usage: screen_shot_pillow.py <writer executable> <scratch directory>
"""
import os
import subprocess
import sys

from PIL import Image


def check(writer, scratch, w, h):
    name = "shot_%dx%d.pcx" % (w, h)
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_AUDIO_DRIVER="dummy")
    subprocess.run([writer, scratch, name, str(w), str(h)], check=True, env=env)
    path = os.path.join(scratch, "save", name)
    with Image.open(path) as im:
        assert im.format == "PCX", im.format
        assert im.size == (w, h), (im.size, w, h)
        assert im.mode == "P", im.mode
        px = im.load()
        for y in range(h):
            for x in range(w):
                want = (x * 7 + y * 13) % 256
                assert px[x, y] == want, ((x, y), px[x, y], want)
        pal = im.getpalette()
        for i in range(256):
            assert pal[i * 3:i * 3 + 3] == [i, 255 - i, i * 5 % 256], (i, pal[i * 3:i * 3 + 3])
    print("ok %dx%d" % (w, h))


def main():
    writer, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    for w, h in [(320, 200), (427, 240)]:
        check(writer, scratch, w, h)


if __name__ == "__main__":
    main()
