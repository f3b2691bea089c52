#!/usr/bin/python3
"""Writes a particle file (src/Shims/Particles/FORMAT.md) from a short text description.

Usage: make_particles.py [-o OUTPUT] [DESCRIPTION]   (the description is read from stdin without one)

The description is a list of words, one statement a line; '#' starts a comment and words may be
quoted. Blocks end with 'end':

    atlas "textures/spark.png" 256 256     # file name, width, height
    frame 0 0 64 64                        # x y w h, a frame of the atlas above
    folder effects
        emitter "spark[5]"
            background 0 0 1024 768        # left top right bottom
            background_scale 1
            position 512 384
            position_mode 0                # 1: particles move with the emitter
            interval 0 2000                # start and end in milliseconds
            loop 1
            interrupt 0
            random 0
            step 20                        # update time in milliseconds
            scale 1
            seed 7
            shape rect 100 40              # point | rect W H | circle R
            type
                atlas 0
                frame 0
                intense 1
                rate 200                   # particles per second
                max 500
                life 800 100               # milliseconds, variation (0 when left out)
                speed 120 30               # pixels per second, variation
                direction 270 40           # degrees, spread
                gravity 0 200
                size 16 4                  # start and end width in pixels (one value: both)
                spin 90 20                 # degrees per second, variation
                color ffffffff 00ffffff    # start and end, AARRGGBB
            end
        end
    end

Values are written as given: the tool checks the syntax, the particle library checks the values.
"""

import argparse
import shlex
import struct
import sys

MAGIC = b"EHPT"
VERSION = 1
FOLDER = 1
EMITTER = 2
SHAPES = {"point": 0, "rect": 1, "circle": 2}


class DescriptionError(Exception):
    pass


def default_type():
    return {
        "atlas": [0], "frame": [0], "intense": [0], "rate": [10.0], "max": [100],
        "life": [1000.0, 0.0], "speed": [0.0, 0.0], "direction": [0.0, 0.0], "gravity": [0.0, 0.0],
        "size": [8.0, 8.0], "spin": [0.0, 0.0], "color": ["ffffffff", "ffffffff"],
    }


def default_emitter(name):
    return {
        "name": name, "background": [0, 0, 0, 0], "background_scale": [1.0], "position": [0.0, 0.0],
        "position_mode": [0], "interval": [0, 1000], "loop": [0], "interrupt": [0], "random": [0],
        "step": [20.0], "scale": [1.0], "seed": [1], "shape": ["point", 0.0, 0.0], "types": [],
    }


TYPE_KEYS = {
    "atlas": (1, int), "frame": (1, int), "intense": (1, int), "rate": (1, float), "max": (1, int),
    "life": (2, float), "speed": (2, float), "direction": (2, float), "gravity": (2, float),
    "size": (2, float), "spin": (2, float), "color": (2, str),
}

# Settings of two values that may be given one: life, speed, direction and spin without variation,
# size and colour constant over the life.
ONE_VALUE = ("life", "speed", "direction", "spin", "size", "color")

EMITTER_KEYS = {
    "background": (4, int), "background_scale": (1, float), "position": (2, float),
    "position_mode": (1, int), "interval": (2, int), "loop": (1, int), "interrupt": (1, int),
    "random": (1, int), "step": (1, float), "scale": (1, float), "seed": (1, int),
}


def convert(words, count, kind, line):
    if len(words) != count:
        raise DescriptionError(f"line {line}: expected {count} values, got {len(words)}")
    try:
        return [kind(w) for w in words]
    except ValueError as error:
        raise DescriptionError(f"line {line}: {error}") from None


def parse(text):
    atlases = []
    root = {"name": "", "entries": []}
    stack = [("folder", root)]
    for number, raw in enumerate(text.splitlines(), 1):
        words = shlex.split(raw, comments=True)
        if not words:
            continue
        key, args = words[0], words[1:]
        kind, block = stack[-1]
        if key == "end":
            if len(stack) == 1:
                raise DescriptionError(f"line {number}: 'end' without a block")
            stack.pop()
            continue
        if kind == "folder":
            if key == "atlas" and len(stack) == 1:
                if len(args) != 3:
                    raise DescriptionError(f"line {number}: atlas NAME WIDTH HEIGHT")
                width, height = convert(args[1:], 2, int, number)
                atlases.append({"file": args[0], "width": width, "height": height, "frames": []})
            elif key == "frame" and len(stack) == 1:
                if not atlases:
                    raise DescriptionError(f"line {number}: 'frame' before any atlas")
                atlases[-1]["frames"].append(convert(args, 4, int, number))
            elif key in ("folder", "emitter"):
                if len(args) != 1:
                    raise DescriptionError(f"line {number}: {key} NAME")
                if key == "folder":
                    child = {"name": args[0], "entries": []}
                else:
                    child = default_emitter(args[0])
                block["entries"].append((key, child))
                stack.append((key, child))
            else:
                raise DescriptionError(f"line {number}: unexpected '{key}'")
        elif kind == "emitter":
            if key == "type":
                child = default_type()
                block["types"].append(child)
                stack.append(("type", child))
            elif key == "shape":
                if not args or args[0] not in SHAPES:
                    raise DescriptionError(f"line {number}: shape point | rect W H | circle R")
                sizes = convert(args[1:], {"point": 0, "rect": 2, "circle": 1}[args[0]], float, number)
                sizes += [0.0] * (2 - len(sizes))
                block["shape"] = [args[0]] + sizes
            elif key in EMITTER_KEYS:
                count, conv = EMITTER_KEYS[key]
                block[key] = convert(args, count, conv, number)
            else:
                raise DescriptionError(f"line {number}: unknown emitter setting '{key}'")
        else:
            if key not in TYPE_KEYS:
                raise DescriptionError(f"line {number}: unknown particle type setting '{key}'")
            count, conv = TYPE_KEYS[key]
            if count == 2 and len(args) == 1 and key in ONE_VALUE:
                # One value: no variation (or spread), or the same start and end.
                args = args + [args[0] if key in ("size", "color") else "0"]
            block[key] = convert(args, count, conv, number)
    if len(stack) != 1:
        raise DescriptionError(f"block '{stack[-1][0]}' is not closed with 'end'")
    return atlases, root


def name_bytes(name):
    data = name.encode("utf-8")
    return struct.pack("<H", len(data)) + data


def color(text):
    try:
        return int(text, 16) & 0xFFFFFFFF
    except ValueError:
        raise DescriptionError(f"bad colour '{text}'") from None


def emitter_bytes(e):
    out = struct.pack("<4i", *e["background"])
    out += struct.pack("<d", e["background_scale"][0])
    out += struct.pack("<2f", *e["position"])
    out += struct.pack("<4B", e["position_mode"][0] & 0xFF, e["loop"][0] & 0xFF, e["interrupt"][0] & 0xFF,
                       e["random"][0] & 0xFF)
    out += struct.pack("<2I", *(v & 0xFFFFFFFF for v in e["interval"]))
    out += struct.pack("<f", e["step"][0])
    out += struct.pack("<f", e["scale"][0])
    out += struct.pack("<I", e["seed"][0] & 0xFFFFFFFF)
    shape = e["shape"]
    out += struct.pack("<I2f", SHAPES[shape[0]], shape[1], shape[2])
    out += struct.pack("<I", len(e["types"]))
    for t in e["types"]:
        out += struct.pack("<3I", t["atlas"][0] & 0xFFFFFFFF, t["frame"][0] & 0xFFFFFFFF, t["intense"][0] & 0xFFFFFFFF)
        out += struct.pack("<fI", t["rate"][0], t["max"][0] & 0xFFFFFFFF)
        for key in ("life", "speed", "direction", "gravity", "size", "spin"):
            out += struct.pack("<2f", *t[key])
        out += struct.pack("<2I", color(t["color"][0]), color(t["color"][1]))
    return out


def folder_bytes(folder):
    out = struct.pack("<I", len(folder["entries"]))
    for kind, child in folder["entries"]:
        if kind == "folder":
            out += struct.pack("<B", FOLDER) + name_bytes(child["name"]) + folder_bytes(child)
        else:
            out += struct.pack("<B", EMITTER) + name_bytes(child["name"]) + emitter_bytes(child)
    return out


def build(text):
    atlases, root = parse(text)
    body = struct.pack("<I", len(atlases))
    for atlas in atlases:
        body += name_bytes(atlas["file"])
        body += struct.pack("<3I", atlas["width"], atlas["height"], len(atlas["frames"]))
        for frame in atlas["frames"]:
            body += struct.pack("<4I", *frame)
    body += folder_bytes(root)
    header = MAGIC + struct.pack("<HHI", VERSION, 0, 12 + len(body))
    return header + body


def main():
    parser = argparse.ArgumentParser(description="Write a particle file from a text description.")
    parser.add_argument("description", nargs="?", help="description file (default: stdin)")
    parser.add_argument("-o", "--output", help="particle file to write (default: stdout)")
    args = parser.parse_args()
    if args.description:
        with open(args.description, encoding="utf-8") as handle:
            text = handle.read()
    else:
        text = sys.stdin.read()
    try:
        data = build(text)
    except (DescriptionError, struct.error) as error:
        print(f"make_particles: {error}", file=sys.stderr)
        return 1
    if args.output:
        with open(args.output, "wb") as handle:
            handle.write(data)
    else:
        sys.stdout.buffer.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
