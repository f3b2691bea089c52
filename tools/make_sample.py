#!/usr/bin/python3
"""Builds a game folder that enginehost runs from a sample's sources:

    make_sample.py samples/lighthouse OUT

copies the sample's application.ini, game settings and resource-pack list into OUT, and builds each pack
the list names from the sample's pack.json (resource files, texts, compiled scripts) with its pictures,
which are drawn here as small PNG files, its fonts, which tools/make_font.py draws from the
descriptions under "fonts" (each font's files go into the pack's folder "fonts"), and its sounds, which
sox makes as Ogg Vorbis files from the effects under "sounds" (for example
{"path": "sounds/click.ogg", "sox": ["synth", "0.4", "sine", "880"]}: 44.1 kHz stereo). OUT is the folder
the executable is put into.
"""

import json
import os
import shutil
import struct
import subprocess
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


# The lighthouse picture: a white tower with a red band and a yellow lamp on a clear background. The
# end-to-end test of the sample reads the picture back from the pack and compares the frame with it.
def lighthouse(x, y):
    if 52 <= x < 76 and 8 <= y < 24:
        return (250, 210, 60, 255)
    if 40 <= x < 88 and y >= 24:
        return (200, 30, 30, 255) if 56 <= y < 72 else (240, 240, 240, 255)
    return (0, 0, 0, 0)


PICTURES = {"images/lighthouse.png": lambda: png(128, 128, lighthouse)}


def sound(effects):
    """An Ogg Vorbis file that sox makes from nothing with the effects (44.1 kHz, stereo)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sound.ogg")
        result = subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path] + [str(e) for e in effects],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise RuntimeError("sox failed: " + result.stderr.decode("utf-8", "replace").strip())
        with open(path, "rb") as made:
            return made.read()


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
    try:
        files = make_metadata.build_pack(desc, source)
        for path, make in PICTURES.items():
            files[path] = make()
        for entry in desc.get("sounds", []):
            files[entry["path"]] = sound(entry["sox"])
        for font in desc.get("fonts", []):
            with tempfile.TemporaryDirectory() as folder:
                make_font.make_font(font, folder)
                for name in sorted(os.listdir(folder)):
                    with open(os.path.join(folder, name), "rb") as made:
                        files["fonts/" + name] = made.read()
    except (RuntimeError, make_font.FontError, make_metadata.DescriptionError,
            subprocess.CalledProcessError) as error:
        sys.stderr.write("make_sample.py: %s\n" % error)
        return 1
    # Where resources.ini puts the pack; a name ending in .zip makes a zip of stored entries.
    make_metadata.write_pack(files, os.path.join(output, desc.get("output", "packs/base.zip")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
