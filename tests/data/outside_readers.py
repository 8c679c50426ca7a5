"""Checks the data set with readers that share no code with the game.

usage: outside_readers.py archive|pictures|sounds DATA_DIR

archive:  one archive's directory read with struct, written from the
          archive format alone: magic, count, records, and entries laid
          back to back after the directory up to the end of the file; every
          image entry holds exactly its width times height pixels.
pictures: every PCX picture the generator wrote read by Pillow: an 8-bit
          paletted picture in the data set's palette; the title picture's
          pixels are those of the title image entry.
sounds:   every sound effect read by the wave module: mono 16-bit PCM
          with samples that are not all silence, among them the one the
          host plays when a player joins.
"""
import glob
import os
import struct
import sys
import wave

from PIL import Image


def read_archive(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"SPEC1.0\0", (path, data[:8])
    (count,) = struct.unpack_from("<H", data, 8)
    pos = 10
    entries = []
    for _ in range(count):
        etype, length = struct.unpack_from("<BB", data, pos)
        name = data[pos + 2:pos + 2 + length]
        assert name.endswith(b"\0"), (path, name)
        pos += 2 + length
        flags, size, offset = struct.unpack_from("<BII", data, pos)
        pos += 9
        entries.append((etype, name[:-1].decode("latin-1"), flags, size, offset))
    return data, pos, entries


def check_archive(data_dir):
    path = os.path.join(data_dir, "art", "statbar.spe")
    data, end_of_directory, entries = read_archive(path)
    assert len(entries) == 8 + 8 + 30 + 3, len(entries)
    at = end_of_directory
    for etype, name, flags, size, offset in entries:
        assert flags == 0, (name, flags)
        assert offset == at, (name, offset, at)
        at += size
        assert etype == 4, (name, etype)  # every one is an image
        w, h = struct.unpack_from("<HH", data, offset)
        assert size == 4 + w * h and w > 0 and h > 0, (name, w, h, size)
    assert at == len(data), (at, len(data))
    names = {e[1] for e in entries}
    for want in ["sbar", "sbar_select", "sbar_numpad", "bweap0001.pcx", "dweap0008.pcx", "bnum00", "bnum29"]:
        assert want in names, want
    print("ok: %s, %d entries" % (path, len(entries)))


def entry(data_dir, archive, wanted):
    data, _, entries = read_archive(os.path.join(data_dir, archive))
    for etype, name, _, size, offset in entries:
        if name == wanted:
            return etype, data[offset:offset + size]
    raise AssertionError("%s has no entry %s" % (archive, wanted))


def check_pictures(data_dir):
    etype, pal = entry(data_dir, "art/palette.spe", "palette")
    assert etype == 2
    (ncolours,) = struct.unpack_from("<H", pal, 0)
    assert ncolours == 256, ncolours
    palette = list(pal[2:2 + 768])
    assert palette[:3] == [0, 0, 0] and palette[765:768] == [255, 255, 255]

    pictures = sorted(glob.glob(os.path.join(data_dir, "preview", "*.pcx")))
    assert len(pictures) >= 10, pictures
    for path in pictures:
        with Image.open(path) as im:
            assert im.format == "PCX", (path, im.format)
            assert im.mode == "P", (path, im.mode)
            assert im.getpalette()[:768] == palette, path
            assert im.size[0] > 0 and im.size[1] > 0
            # Drawn art, not an empty page.
            assert len(im.getcolors(256 * 256)) >= 2, path

    etype, title = entry(data_dir, "art/title.spe", "title")
    assert etype == 4
    w, h = struct.unpack_from("<HH", title, 0)
    with Image.open(os.path.join(data_dir, "preview", "title.pcx")) as im:
        assert im.size == (w, h) == (320, 200), (im.size, w, h)
        assert im.tobytes() == title[4:4 + w * h]
    print("ok: %d pictures" % len(pictures))


def check_sounds(data_dir):
    effects = sorted(glob.glob(os.path.join(data_dir, "sfx", "*.wav")))
    names = {os.path.basename(p) for p in effects}
    assert "endlvl02.wav" in names, names  # the join sound
    for path in effects:
        with wave.open(path, "rb") as w:
            assert w.getnchannels() == 1 and w.getsampwidth() == 2, path
            assert w.getframerate() > 0 and w.getnframes() > 0, path
            frames = w.readframes(w.getnframes())
        samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
        assert max(abs(s) for s in samples) > 1000, path
    print("ok: %d sounds" % len(effects))


def main():
    mode, data_dir = sys.argv[1], sys.argv[2]
    if mode == "archive":
        check_archive(data_dir)
    elif mode == "pictures":
        check_pictures(data_dir)
    elif mode == "sounds":
        check_sounds(data_dir)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
