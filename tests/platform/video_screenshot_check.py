"""Reads a BMP screenshot with Pillow, an independent reader, and prints its
format, mode and size, then the colour of each pixel asked for.

usage: video_screenshot_check.py <file> [x,y ...]
output: "<format> <mode> <width> <height>" then one "r g b" line per pixel
"""
import sys

from PIL import Image


def main():
    path = sys.argv[1]
    with Image.open(path) as im:
        print(im.format, im.mode, im.size[0], im.size[1])
        rgb = im.convert("RGB")
        for arg in sys.argv[2:]:
            x, y = (int(v) for v in arg.split(","))
            r, g, b = rgb.getpixel((x, y))
            print(r, g, b)


if __name__ == "__main__":
    main()
