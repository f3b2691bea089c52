#!/usr/bin/python3
"""Writes a bitmap font for the engine: its image, an optional outline image and its glyph file.

    make_font.py DESC.json -o DIR

writes into DIR the files the description names. The glyph file is a Meta_Font metadata file written
through make_metadata.py; the images are PNG files drawn by ImageMagick's `convert`. A description:

    {"image": "font.png", "glyphs": "font.bin", "outline": "outline.png",   outline optional
     "image_size": [512, 128],                  canvas size, optional (default: what the glyphs need)
     "kerning": [{"first": "A", "second": "V", "advance": -2}],   characters or code points

and either block glyphs, solid white rectangles whose places a layout test can check pixel by pixel:

     "height": 20,                              the font height of the glyph file
     "inset": 1,                                optional: the font image leaves this border of each block
                                                clear, the outline image fills the whole block
     "blocks": [{"code": "A", "size": [8, 16], "advance": 10, "offset": [0, 0]}, ...]

or the glyphs of a TrueType font drawn by `convert`, each in a cell as wide as its advance and as high
as the font's line, with the advance and the height from ImageMagick's annotate metrics:

     "truetype": {"font": "DejaVu-Sans", "size": 32, "chars": "AHELO"}

Each glyph's rectangle is its place in the image; blocks and cells are laid out in one row from (1, 1)
with one clear pixel between them. A block of size 0 (a blank) takes an advance and draws nothing.
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_metadata  # noqa: E402


class FontError(Exception):
    pass


def code_of(value):
    if isinstance(value, int):
        return value
    if isinstance(value, str) and len(value) == 1:
        return ord(value)
    raise FontError("a character is one character or a code point: %r" % (value,))


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise FontError("%s failed: %s" % (command[0], result.stderr.decode("utf-8", "replace").strip()))
    return result


def annotate_text(char):
    """The character as `convert -annotate` reads it literally."""
    if char in "%\\":
        return char * 2
    if char == "@":
        return "\\@"
    return char


METRICS = re.compile(r"Metrics: text: .*?; width: ([-\d.]+); height: ([-\d.]+); ascent: ([-\d.]+); "
                     r"descent: ([-\d.]+)")


def annotate_metrics(font, size, text):
    result = run(["convert", "xc:", "-font", font, "-pointsize", str(size), "-debug", "annotate",
                  "-annotate", "0", annotate_text(text), "null:"])
    found = METRICS.search(result.stderr.decode("utf-8", "replace"))
    if found is None:
        raise FontError("no annotate metrics for %r in %s" % (text, font))
    return tuple(float(v) for v in found.groups())


def truetype_metrics(font, size, char):
    """(advance width, line height, ascent, descent) of one character."""
    if not char.isspace():
        return annotate_metrics(font, size, char)
    # A blank alone has no metrics: its advance is what it adds between two characters.
    pair = annotate_metrics(font, size, "ii")
    spaced = annotate_metrics(font, size, "i" + char + "i")
    return (spaced[0] - pair[0],) + pair[1:]


def layout(sizes):
    """The top-left corners of boxes of the given sizes in one row from (1, 1), one pixel apart."""
    x = 1
    places = []
    for width, _ in sizes:
        places.append((x, 1))
        x += int(width) + 1
    return places


def canvas_size(desc, places, sizes):
    needed_w = max([x + int(w) for (x, _), (w, _) in zip(places, sizes)] + [1]) + 1
    needed_h = max([y + int(h) for (_, y), (_, h) in zip(places, sizes)] + [1]) + 1
    if "image_size" in desc:
        width, height = (int(v) for v in desc["image_size"])
        if width < needed_w or height < needed_h:
            raise FontError("image_size %dx%d is below the %dx%d the glyphs need" % (width, height, needed_w,
                                                                                    needed_h))
        return width, height
    return needed_w, needed_h


def block_font(desc, out):
    height = int(desc["height"])
    inset = int(desc.get("inset", 0))
    blocks = desc["blocks"]
    sizes = [(int(b["size"][0]), int(b["size"][1])) for b in blocks]
    places = layout(sizes)
    width, image_height = canvas_size(desc, places, sizes)
    chars = []
    image_draw = []
    outline_draw = []
    for block, (x, y), (w, h) in zip(blocks, places, sizes):
        chars.append({"Width": float(block["advance"]), "Offset": list(block.get("offset", [0, 0])),
                      "Rect": [x, y, w, h], "Code": code_of(block["code"])})
        if w > 0 and h > 0:
            outline_draw += ["-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1)]
            if w > 2 * inset and h > 2 * inset:
                image_draw += ["-draw", "rectangle %d,%d %d,%d" % (x + inset, y + inset, x + w - 1 - inset,
                                                                   y + h - 1 - inset)]
    canvas = ["convert", "-size", "%dx%d" % (width, image_height), "xc:none", "-fill", "white"]
    run(canvas + image_draw + ["png32:" + os.path.join(out, desc["image"])])
    if "outline" in desc:
        run(canvas + outline_draw + ["png32:" + os.path.join(out, desc["outline"])])
    return height, chars


def truetype_font(desc, out):
    spec = desc["truetype"]
    font, size, text = spec["font"], spec["size"], spec["chars"]
    metrics = [truetype_metrics(font, size, char) for char in text]
    line = int(math.ceil(max(m[1] for m in metrics)))
    ascent = max(m[2] for m in metrics)
    sizes = [(int(math.ceil(m[0])), line) for m in metrics]
    places = layout(sizes)
    width, image_height = canvas_size(desc, places, sizes)
    chars = []
    for char, metric, (x, y), (w, h) in zip(text, metrics, places, sizes):
        chars.append({"Width": metric[0], "Offset": [0, 0], "Rect": [x, y, w, h], "Code": ord(char)})

    def draw(target, stroke):
        # Each glyph is drawn into a cell of its own and put in place, so ink beyond its cell is cut off.
        command = ["convert", "-size", "%dx%d" % (width, image_height), "xc:none"]
        for char, (x, y), (w, h) in zip(text, places, sizes):
            if char.isspace():
                continue
            command += ["(", "-size", "%dx%d" % (w, h), "xc:none", "-font", font, "-pointsize", str(size),
                        "-fill", "white"] + stroke + ["-annotate", "+0+%d" % int(round(ascent)),
                                                      annotate_text(char), ")", "-geometry", "+%d+%d" % (x, y),
                        "-composite"]
        run(command + ["png32:" + os.path.join(out, target)])

    draw(desc["image"], [])
    if "outline" in desc:
        draw(desc["outline"], ["-stroke", "white", "-strokewidth", "2"])
    return line, chars


def add_kerning(chars, pairs):
    by_code = {}
    for char in chars:
        by_code.setdefault(char["Code"], char)
    for pair in pairs:
        first = code_of(pair["first"])
        if first not in by_code:
            raise FontError("kerning pair for a character without a glyph: %r" % (pair["first"],))
        by_code[first].setdefault("Kerning", []).append({"Advance": float(pair["advance"]),
                                                         "Code": code_of(pair["second"])})


def make_font(desc, out):
    os.makedirs(out, exist_ok=True)
    if "blocks" in desc:
        height, chars = block_font(desc, out)
    elif "truetype" in desc:
        height, chars = truetype_font(desc, out)
    else:
        raise FontError("give \"blocks\" or \"truetype\"")
    add_kerning(chars, desc.get("kerning", []))
    glyphs = make_metadata.write_description({"record": "Meta_Font", "Height": height, "Char": chars})
    with open(os.path.join(out, desc["glyphs"]), "wb") as target:
        target.write(glyphs)


def main(argv):
    parser = argparse.ArgumentParser(description="Write a bitmap font: image, outline image, glyph file")
    parser.add_argument("description")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args(argv)
    try:
        with open(args.description, encoding="utf-8") as source:
            desc = json.load(source)
        make_font(desc, args.output)
    except (FontError, make_metadata.DescriptionError, KeyError, TypeError, ValueError, OSError) as error:
        print("make_font: %s: %s" % (args.description, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
