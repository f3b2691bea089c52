#!/usr/bin/python3
"""Compiles a game's Python sources into the engine's compiled modules (".pyz").

Every `name.py` below the source folder becomes `name.pyz` at the same relative place below the output
folder, so package folders and their `__init__` modules are kept. A ".pyz" file is, little-endian:

    u32 uncompressed size, u32 compressed size, then a zlib stream holding
    the interpreter's compiled-code magic number, a 4-byte word (zero) and the marshalled code object.

The code is compiled with optimize=2, the level the engine's interpreter runs at. Run it with the same
interpreter version as the engine embeds (Debian's /usr/bin/python3).

    compile_scripts.py SOURCE_DIR OUTPUT_DIR
    compile_scripts.py --file SOURCE.py OUTPUT.pyz [--name DOTTED.NAME]
"""

import argparse
import importlib.util
import marshal
import os
import struct
import sys
import zlib


def compile_source(source_text, filename):
    """Answers the bytes of one ".pyz" for the given source text."""
    code = compile(source_text, filename, "exec", dont_inherit=True, optimize=2)
    payload = importlib.util.MAGIC_NUMBER + struct.pack("<I", 0) + marshal.dumps(code)
    packed = zlib.compress(payload)
    return struct.pack("<II", len(payload), len(packed)) + packed


def compile_file(source_path, output_path, name):
    with open(source_path, "rb") as source:
        text = source.read()
    data = compile_source(text, name)
    os.makedirs(os.path.dirname(os.path.abspath(output_path)), exist_ok=True)
    with open(output_path, "wb") as output:
        output.write(data)


def compile_tree(source_dir, output_dir):
    count = 0
    for folder, subfolders, files in os.walk(source_dir):
        subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
        for file_name in sorted(files):
            if not file_name.endswith(".py"):
                continue
            source_path = os.path.join(folder, file_name)
            relative = os.path.relpath(source_path, source_dir)
            output_path = os.path.join(output_dir, relative[:-3] + ".pyz")
            # The file name the code reports in tracebacks: the path inside the pack.
            compile_file(source_path, output_path, relative.replace(os.sep, "/"))
            count += 1
    return count


def main(argv):
    parser = argparse.ArgumentParser(description="Compile Python sources into .pyz modules")
    parser.add_argument("--file", action="store_true", help="compile one file: SOURCE.py OUTPUT.pyz")
    parser.add_argument("--name", help="the file name recorded in the code (with --file)")
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args(argv)
    try:
        if args.file:
            compile_file(args.source, args.output, args.name or os.path.basename(args.source))
        else:
            if not os.path.isdir(args.source):
                print("compile_scripts: not a folder: %s" % args.source, file=sys.stderr)
                return 2
            compile_tree(args.source, args.output)
    except SyntaxError as error:
        print("compile_scripts: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
