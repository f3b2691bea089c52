#!/usr/bin/python3
"""Builds the engine's hit-mask file from an 8-bit alpha image.

The input is the image's alpha as raw bytes, one per pixel, row after row, for instance

    convert picture.png -alpha extract -depth 8 gray:picture.alpha
    make_hitmask.py picture.alpha WIDTH HEIGHT picture.hit

Level 0 is the alpha itself; level k + 1 has half the sides of level k (rounded down) and each of its
bytes is the largest of the 2 x 2 bytes below it. Levels are made while both sides stay at least 1
(at most 32), or as many as --levels asks. The file is, little-endian:

    u32 magic 0xBABEDADE, u32 version 1, u32 width, u32 height, u32 level count,
    u32 level data size, u32 compressed size, then all levels, level 0 first, as one zlib stream.
"""

import argparse
import struct
import sys
import zlib

MAGIC = 0xBABEDADE
VERSION = 1
MAX_LEVELS = 32


def level_count(width, height):
    """The levels whose both sides are at least 1."""
    count = 0
    while count < MAX_LEVELS and (width >> count) >= 1 and (height >> count) >= 1:
        count += 1
    return count


def build_levels(alpha, width, height, levels):
    """Answers the level data: level 0 is `alpha`, each further level the 2 x 2 maximum of the one before."""
    if width <= 0 or height <= 0:
        raise ValueError("width and height must be positive")
    if len(alpha) != width * height:
        raise ValueError(f"{len(alpha)} alpha bytes for {width} x {height} pixels")
    if not 1 <= levels <= MAX_LEVELS:
        raise ValueError(f"level count {levels} outside 1..{MAX_LEVELS}")
    data = bytearray(alpha)
    current, w, h = bytes(alpha), width, height
    for _ in range(1, levels):
        nw, nh = w >> 1, h >> 1
        smaller = bytearray(nw * nh)
        for y in range(nh):
            top = (2 * y) * w
            bottom = top + w
            for x in range(nw):
                smaller[y * nw + x] = max(
                    current[top + 2 * x], current[top + 2 * x + 1], current[bottom + 2 * x], current[bottom + 2 * x + 1]
                )
        data += smaller
        current, w, h = bytes(smaller), nw, nh
    return bytes(data)


def make_hitmask(alpha, width, height, levels=None):
    """Answers the bytes of a hit-mask file."""
    if levels is None:
        levels = level_count(width, height)
    data = build_levels(alpha, width, height, levels)
    packed = zlib.compress(data)
    return struct.pack("<7I", MAGIC, VERSION, width, height, levels, len(data), len(packed)) + packed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("alpha", help="raw 8-bit alpha bytes, row after row")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("output", help="hit-mask file to write")
    parser.add_argument("--levels", type=int, default=None, help="level count (default: as many as fit)")
    args = parser.parse_args(argv)
    with open(args.alpha, "rb") as source:
        alpha = source.read()
    try:
        mask = make_hitmask(alpha, args.width, args.height, args.levels)
    except ValueError as error:
        print(f"make_hitmask.py: {error}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as target:
        target.write(mask)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
