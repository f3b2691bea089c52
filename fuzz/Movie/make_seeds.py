#!/usr/bin/python3
"""Writes the seed inputs of fuzz_key_frames with tools/make_metadata.py: a mode byte (bit 1: a whole
file) followed by the body of a key-frame file or the whole file."""

import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import make_metadata as mm  # noqa: E402

FRAMES = {"record": "Meta_KeyFramesPack", "MaxIndex": 3,
          "TimeRemap": [{"LayerIndex": 2, "Times": [0, 40, 80, 120]}],
          "KeyFrames2D": [
              {"LayerIndex": 1, "Count": 4, "KeyFrame2D": [
                  {"AnchorPoint": [1, 2], "Position": [3, 4], "Scale": [1, 1], "Rotation": 0.5, "Opacity": 1,
                   "Volume": 0.2}, {"Position": [5, 6], "Count": 3}, {"Opacity": 0.5, "Count": 0}]},
              {"LayerIndex": 3, "Immutable": True, "KeyFrame2D": [{"Position": [7, 7]}, {"Opacity": 0.25}]}],
          "KeyFrames3D": [
              {"LayerIndex": 2, "KeyFrame3D": [{"Position": [1, 2, 3], "Rotation": [0, 1, 0], "Volume": 0.5},
                                               {"Scale": [2, 2, 2], "Count": 2}]}]}

# Near the bounds: the largest layer count, repeat and reserve counts that a file may not reach.
BOUNDS = {"record": "Meta_KeyFramesPack", "MaxIndex": 65535,
          "KeyFrames2D": [{"LayerIndex": 65535, "Immutable": True, "Count": 4294967295,
                           "KeyFrame2D": [{"Count": 4294967295}]},
                          {"LayerIndex": 1, "Count": 4294967295, "KeyFrame2D": [{"Count": 4194305}]}]}

OUTSIDE = {"record": "Meta_KeyFramesPack", "MaxIndex": 2,
           "TimeRemap": [{"LayerIndex": 0, "Times": [1]}],
           "KeyFrames3D": [{"LayerIndex": 3, "KeyFrame3D": [{}]}]}


def body(desc):
    return zlib.decompress(mm.write_named(desc)[16:])


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "frames-body": b"\x00" + body(FRAMES),
        "frames-file": b"\x02" + mm.write_named(FRAMES),
        "bounds-body": b"\x00" + body(BOUNDS),
        "outside-body": b"\x00" + body(OUTSIDE),
        "empty-body": b"\x00" + body({"record": "Meta_KeyFramesPack"}),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
