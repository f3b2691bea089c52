#!/usr/bin/python3
"""Builds a game folder that enginehost runs from a sample's sources:

    make_sample.py samples/lighthouse OUT

copies the sample's application.ini, game settings and resource-pack list into OUT, and builds each pack
the list names from the sample's pack.json (resource files, texts, compiled scripts) with its pictures,
which are drawn here as small PNG files, and its fonts, which tools/make_font.py draws from the
descriptions under "fonts" (each font's files go into the pack's folder "fonts"). OUT is the folder the
executable is put into.
"""

import json
import os
import shutil
import struct
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_font  # noqa: E402
import make_metadata  # noqa: E402


def png(width, height, pixel):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def lighthouse(x, y):
    # A white tower with a red band on a clear background.
    if 24 <= x < 40 and y >= 8:
        return (200, 30, 30, 255) if 28 <= y < 36 else (240, 240, 240, 255)
    return (0, 0, 0, 0)


def sea(x, y):
    return (20, 60 + (y * 2) % 40, 140 + (x + y) % 60, 255)


PICTURES = {"images/lighthouse.png": lambda: png(64, 64, lighthouse), "images/sea.png": lambda: png(128, 64, sea)}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    source, output = argv
    os.makedirs(output, exist_ok=True)
    for name in ("application.ini", "game.ini", "resources.ini"):
        shutil.copyfile(os.path.join(source, name), os.path.join(output, name))

    with open(os.path.join(source, "pack.json"), encoding="utf-8") as description:
        desc = json.load(description)
    files = make_metadata.build_pack(desc, source)
    for path, make in PICTURES.items():
        files[path] = make()
    for font in desc.get("fonts", []):
        with tempfile.TemporaryDirectory() as folder:
            make_font.make_font(font, folder)
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as made:
                    files["fonts/" + name] = made.read()
    # Where resources.ini puts the pack; a name ending in .zip makes a zip of stored entries.
    make_metadata.write_pack(files, os.path.join(output, desc.get("output", "packs/base.zip")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
