#!/usr/bin/python3
"""Turns a DDS texture of a block-compressed kind (DXT1 to DXT5) into the engine's DDZ file.

A DDZ file is, little-endian:

    u32 uncompressed size of the block data, u32 compressed size,
    the DDS magic "DDS " and the 124-byte DDS header unchanged,
    the block data as one zlib stream.

Make the DDS with ImageMagick, e.g.

    convert picture.png -define dds:compression=dxt5 -define dds:mipmaps=0 picture.dds
    dds_to_ddz.py picture.dds picture.ddz
"""

import argparse
import struct
import sys
import zlib

DDS_MAGIC = b"DDS "
DDS_HEADER_SIZE = 124


def dds_to_ddz(dds):
    """Answers the DDZ bytes of the DDS bytes; raises ValueError for a file that is no DDS."""
    if len(dds) < 4 + DDS_HEADER_SIZE or dds[:4] != DDS_MAGIC:
        raise ValueError("not a DDS file")
    header = dds[4 : 4 + DDS_HEADER_SIZE]
    payload = dds[4 + DDS_HEADER_SIZE :]
    packed = zlib.compress(payload)
    return struct.pack("<II", len(payload), len(packed)) + DDS_MAGIC + header + packed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dds", help="input DDS file")
    parser.add_argument("ddz", help="output DDZ file")
    args = parser.parse_args(argv)
    with open(args.dds, "rb") as source:
        dds = source.read()
    try:
        ddz = dds_to_ddz(dds)
    except ValueError as error:
        print(f"dds_to_ddz.py: {args.dds}: {error}", file=sys.stderr)
        return 1
    with open(args.ddz, "wb") as target:
        target.write(ddz)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
