"""Checks a PCX picture written by the game with Pillow, an independent
reader: size, every pixel and the palette must be what the writer drew.

usage: images_pcx_pillow.py <writer executable> <scratch directory>
"""
import os
import subprocess
import sys

from PIL import Image


def expected_pixel(x, y, w):
    return y * 40 % 256 if x < w // 3 else (x * 7 + y * 13) % 256


def check(writer, scratch, w, h):
    name = "pillow_%dx%d.pcx" % (w, h)
    subprocess.run([writer, scratch, name, str(w), str(h)], check=True)
    path = os.path.join(scratch, name)
    with Image.open(path) as im:
        assert im.format == "PCX", im.format
        assert im.size == (w, h), (im.size, w, h)
        assert im.mode == "P", im.mode
        px = im.load()
        for y in range(h):
            for x in range(w):
                want = expected_pixel(x, y, w)
                assert px[x, y] == want, ((x, y), px[x, y], want)
        pal = im.getpalette()
        for i in range(256):
            assert pal[i * 3:i * 3 + 3] == [i, 255 - i, i * 3 % 256], (i, pal[i * 3:i * 3 + 3])
    print("ok %dx%d" % (w, h))


def main():
    writer, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    for w, h in [(1, 1), (37, 11), (320, 200), (300, 3)]:
        check(writer, scratch, w, h)


if __name__ == "__main__":
    main()
