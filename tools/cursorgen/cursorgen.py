#!/usr/bin/env python3
"""Turns the text-art cursor pictures into cursor files and preview images.

A picture file holds header lines, then 32 lines of 32 pixel characters:

    hotspot: X Y            the hotspot, 0..31 each (required)
    <any other "key: text"> free notes (name, picture, legend), ignored

Pixel characters:

    #  black        (image bit 0, transparency bit 0)
    o  white        (image bit 1, transparency bit 0)
    .  transparent  (image bit 0, transparency bit 1)
    x  inverting    (image bit 1, transparency bit 1: inverts the screen)

Modes:

    cursorgen.py cur PICTURE OUT.cur
        writes a one-image 32 x 32, 1 bit per pixel cursor file.
    cursorgen.py png PICTURE... --out-dir DIR [--check]
        writes a 4x preview PNG per picture into DIR (transparent pixels as a
        light checker, inverting pixels magenta, the hotspot as a red dot);
        with --check it writes nothing and fails when a PNG is not current.

Standard library only; a single-threaded build-host tool without state.
"""

import argparse
import os
import struct
import sys
import zlib

SIZE = 32
LEGEND = {"#": (0, 0), "o": (1, 0), ".": (0, 1), "x": (1, 1)}  # (image, transparency)
SCALE = 4


class PictureError(Exception):
    pass


class Picture:
    def __init__(self, name, hotspot, rows):
        self.name = name
        self.hotspot = hotspot
        self.rows = rows  # SIZE strings of SIZE legend characters, top row first


def read_picture(path):
    name = os.path.basename(path).split(".")[0]
    hotspot = None
    rows = []
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        if not rows and ":" in line:
            key, _, value = line.partition(":")
            if key.strip() == "hotspot":
                try:
                    x, y = (int(v) for v in value.split())
                except ValueError:
                    raise PictureError(f"{where}: hotspot needs two integers, got '{value.strip()}'")
                if not (0 <= x < SIZE and 0 <= y < SIZE):
                    raise PictureError(f"{where}: hotspot ({x}, {y}) lies outside 0..{SIZE - 1}")
                hotspot = (x, y)
            continue
        if not line and not rows:
            continue
        if len(line) != SIZE:
            raise PictureError(f"{where}: a pixel row has {SIZE} characters, this one {len(line)}")
        bad = set(line) - set(LEGEND)
        if bad:
            raise PictureError(f"{where}: unknown pixel characters {''.join(sorted(bad))!r}; "
                               f"the legend is {' '.join(LEGEND)}")
        rows.append(line)
    if hotspot is None:
        raise PictureError(f"{path}: no 'hotspot: X Y' header line")
    if len(rows) != SIZE:
        raise PictureError(f"{path}: {SIZE} pixel rows needed, found {len(rows)}")
    return Picture(name, hotspot, rows)


def mask_bits(rows, plane):
    """One mask plane as a bottom-up 1 bpp bitmap (rows padded to 32 bits)."""
    out = bytearray()
    for line in reversed(rows):
        value = 0
        for ch in line:
            value = (value << 1) | LEGEND[ch][plane]
        out += value.to_bytes(SIZE // 8, "big")
    return bytes(out)


def cursor_file(picture):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0,
                         2 * SIZE * SIZE // 8, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + palette + mask_bits(picture.rows, 0) + mask_bits(picture.rows, 1)
    directory = struct.pack("<HHH", 0, 2, 1)
    x, y = picture.hotspot
    # A cursor entry carries the hotspot where an icon entry has planes and depth.
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, x, y, len(image), 6 + 16)
    return directory + entry + image


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def preview_png(picture):
    checker = ((0xE4, 0xE4, 0xE4), (0xF8, 0xF8, 0xF8))
    colours = {"#": (0, 0, 0), "o": (255, 255, 255), "x": (0xD0, 0x20, 0xA0)}
    hx, hy = picture.hotspot
    raw = bytearray()
    for py in range(SIZE * SCALE):
        raw.append(0)  # filter type: none
        for px in range(SIZE * SCALE):
            x, y = px // SCALE, py // SCALE
            ch = picture.rows[y][x]
            colour = colours.get(ch) or checker[(px // 8 + py // 8) % 2]
            inner = 1 <= px % SCALE <= SCALE - 2 and 1 <= py % SCALE <= SCALE - 2
            if (x, y) == (hx, hy) and inner:
                colour = (0xE0, 0, 0)
            raw += bytes(colour)
    side = SIZE * SCALE
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description="Cursor pictures to cursor files and previews.")
    modes = parser.add_subparsers(dest="mode", required=True)
    cur = modes.add_parser("cur", help="write a cursor file")
    cur.add_argument("picture")
    cur.add_argument("output")
    png = modes.add_parser("png", help="write preview PNGs")
    png.add_argument("pictures", nargs="+")
    png.add_argument("--out-dir", required=True)
    png.add_argument("--check", action="store_true", help="fail when a PNG is not current")
    args = parser.parse_args(argv)

    try:
        if args.mode == "cur":
            with open(args.output, "wb") as f:
                f.write(cursor_file(read_picture(args.picture)))
            return 0
        stale = []
        for path in args.pictures:
            picture = read_picture(path)
            target = os.path.join(args.out_dir, picture.name + ".png")
            data = preview_png(picture)
            if args.check:
                try:
                    with open(target, "rb") as f:
                        current = f.read() == data
                except FileNotFoundError:
                    current = False
                if not current:
                    stale.append(target)
            else:
                os.makedirs(args.out_dir, exist_ok=True)
                write_if_changed(target, data)
        for target in stale:
            print(f"{target} does not match its picture; rebuild the target "
                  f"vorna_cursor_pictures", file=sys.stderr)
        return 1 if stale else 0
    except (PictureError, OSError) as e:
        print(f"cursorgen: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
