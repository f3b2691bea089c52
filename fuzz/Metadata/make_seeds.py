#!/usr/bin/python3
"""Writes the seed inputs of fuzz_metadata with tools/make_metadata.py: a mode byte (bit 0: key-frame
root, bit 1: a whole file) followed by a body or a whole file."""

import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import make_metadata as mm  # noqa: E402

DATA_BLOCK = {"record": "Meta_DataBlock", "Name": "Main", "Include": [{"Path": "base.bin"}], "Resources": [
    {"record": "ResourceImageDefault", "Name": "img", "Type": "ResourceImageDefault", "FilePath": "a.png",
     "UV": [0, 0, 1, 1], "Alpha": True, "MaxSize": [64, 32]},
    {"record": "ResourceFont", "Name": "font", "Color": [255, 128, 0, 255], "OutlineImagePath": "o.png"},
    {"record": "ResourcePlaylist", "Name": "music", "Loop": True,
     "Tracks": [{"Track": [{"FilePath": "a.ogg"}, {"FilePath": "b.ogg", "CodecType": "oggSound"}]}]},
    {"record": "ResourceMovie", "Name": "movie", "FrameDuration": 33.3, "LoopSegment": [0, 100],
     "MovieLayer2D": [{"Name": "l", "Index": 1, "Polygon": [[0, 0], [1, 0], [1, 1]]}],
     "MovieCamera3D": [{"CameraPosition": [0, 0, -10], "CameraFOV": 45}]},
    {"record": "ResourceAnimation", "Name": "anim", "Sequence": [{"ResourceName": "img", "Delay": 100}]},
    {"record": "ResourceShape", "Name": "shape", "Polygon": [[0, 0], [2, 0], [2, 2]]},
    {"record": "ResourceWindow", "Name": "window", "LeftTopImage": "c", "RightOffset": [1, 2]},
    {"record": "ResourceExternal", "Name": "ext", "Type": "PluginThing"}]}

KEY_FRAMES = {"record": "Meta_KeyFramesPack", "MaxIndex": 2,
              "TimeRemap": [{"LayerIndex": 1, "Times": [0, 10, 20]}],
              "KeyFrames2D": [{"LayerIndex": 1, "Immutable": False, "Count": 2, "KeyFrame2D": [
                  {"Position": [1, 2], "Rotation": 0.5, "Count": 3}, {"Opacity": 0.5, "Volume": 1}]}],
              "KeyFrames3D": [{"LayerIndex": 2, "KeyFrame3D": [{"Position": [1, 2, 3], "Rotation": [0, 1, 0]}]}]}


def body(desc):
    data = mm.write_named(desc)
    return zlib.decompress(data[16:])


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "datablock-body": b"\x00" + body(DATA_BLOCK),
        "datablock-file": b"\x02" + mm.write_named(DATA_BLOCK),
        "keyframes-body": b"\x01" + body(KEY_FRAMES),
        "keyframes-file": b"\x03" + mm.write_named(KEY_FRAMES),
        "empty-body": b"\x00" + b"\x00\x00\x00\x00",
        "hostile-count": b"\x00" + body({"record": "Meta_DataBlock", "Name": "x"})[:-1] + b"\x01\xff\xff\xff\xff\x7f\x03",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
