#!/usr/bin/python3
"""Writes the engine's binary metadata files and whole content packs.

The engine only reads metadata files; this is their writer. A file is, little-endian:

    u32 magic 0xBABEBEAD, u32 version 32, u32 body size, u32 packed size,
    then the body as one zlib stream (default level). The body holds a u32 string count, the strings
    (each a size-coded length and its UTF-8 bytes) and one root record.

A size-coded number is one byte 0..254, or 255 followed by the value as a u32. A record is its attribute
count and (id, value) pairs, its include-group count and (element count, group id, child records) groups,
and its typed-group count and (element count, group id, (type id, record)...) groups.

    make_metadata.py file DESC.json -o OUT      one metadata file from a description
    make_metadata.py pack DESC.json -o DIR      a whole pack as a folder
    make_metadata.py pack DESC.json -o NAME.zip a whole pack as a zip of stored entries
    make_metadata.py schema                     the record schema, one line per record, attribute,
                                                group and type id

A description names its root by record type and attributes and groups by their schema names:

    {"record": "Meta_DataBlock", "Name": "Main",
     "Resources": [{"record": "Meta_ResourceImageDefault", "Name": "img",
                    "Type": "ResourceImageDefault", "FilePath": "a.png"}]}

Values: true/false, numbers, strings, lists for vectors and float lists, [[x, y], ...] for a polygon,
four 0..255 numbers for a colour. Include groups are keyed by their element record's name without
"Meta_" ("Include", "Scripts"), the typed group of Meta_DataBlock by "Resources"; its elements name their
record ("Meta_ResourceSound" or "ResourceSound").

A description {"raw": {...}} writes exactly what it says, for broken files (see write_raw).
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

MAGIC = 0xBABEBEAD
VERSION = 32


# --- schema ------------------------------------------------------------------------------------------


class Record:
    def __init__(self, name, attributes=(), includes=(), typed=(), types=(), base=None):
        self.name = name
        self.own_attributes = list(attributes)  # (id, name, kind, presence)
        self.includes = list(includes)  # (group id, Record)
        self.typed = list(typed)  # (group id, base Record, group name)
        self.types = list(types)  # (type id, Record)
        self.base = base

    def attributes(self):
        inherited = self.base.attributes() if self.base is not None else []
        return inherited + self.own_attributes

    def short(self):
        return self.name.split("::")[-1]


def plain(id_, name, kind):
    return (id_, name, kind, "plain")


def optional(id_, name, kind):
    return (id_, name, kind, "optional")


CS = "const_string"


def _pak():
    scripts = Record("Meta_Pak::Meta_Scripts", [plain(1, "Path", CS)])
    resource = Record("Meta_Pak::Meta_Resources::Meta_Resource", [plain(1, "Path", CS)])
    resources = Record("Meta_Pak::Meta_Resources", includes=[(1, resource)])
    text = Record("Meta_Pak::Meta_Texts::Meta_Text", [plain(1, "Path", CS)])
    texts = Record("Meta_Pak::Meta_Texts", includes=[(1, text)])
    return Record("Meta_Pak", includes=[(1, scripts), (2, resources), (3, texts)])


def _data_block():
    q = "Meta_DataBlock::"
    base = Record(q + "Meta_Resource", [plain(1, "Name", CS), plain(2, "Type", CS)])

    def res(name, attributes=(), includes=()):
        return Record(q + name, attributes, includes, base=base)

    file_path = [plain(3, "FilePath", CS)]
    image_default = res("Meta_ResourceImageDefault", [
        plain(3, "FilePath", CS), optional(4, "CodecType", CS), optional(5, "UV", "vec4f"),
        optional(6, "Alpha", "bool"), optional(7, "UVRotate", "bool"), optional(8, "WrapU", "bool"),
        optional(9, "WrapV", "bool"), optional(10, "MaxSize", "vec2f"), optional(11, "TextureSize", "vec2f")])
    emitter = res("Meta_ResourceEmitterContainer", [plain(3, "FilePath", CS), plain(4, "Folder", CS)])
    font = res("Meta_ResourceFont", [
        plain(3, "GlyphResource", CS), plain(4, "ImagePath", CS), optional(5, "ImageCodecType", CS),
        optional(6, "OutlineImagePath", CS), optional(7, "OutlineImageCodecType", CS),
        optional(8, "Color", "colour")])
    glyph = res("Meta_ResourceGlyph", file_path)
    cursor_system = res("Meta_ResourceCursorSystem", file_path)
    cursor_ico = res("Meta_ResourceCursorICO", file_path)
    sound = res("Meta_ResourceSound", [
        plain(3, "FilePath", CS), optional(4, "CodecType", CS), optional(5, "ConverterType", CS),
        optional(6, "DefaultVolume", "float"), optional(7, "IsStreamable", "bool")])
    track = Record(q + "Meta_ResourcePlaylist::Meta_Tracks::Meta_Track",
                   [plain(1, "FilePath", CS), optional(2, "CodecType", CS)])
    tracks = Record(q + "Meta_ResourcePlaylist::Meta_Tracks", includes=[(1, track)])
    playlist = res("Meta_ResourcePlaylist", [optional(3, "Loop", "bool"), optional(4, "Shuffle", "bool")],
                   includes=[(5, tracks)])
    window_parts = ["LeftTop", "Top", "RightTop", "Right", "RightBottom", "Bottom", "LeftBottom", "Left"]
    window = res("Meta_ResourceWindow",
                 [optional(3, "BackgroundImage", CS)]
                 + [plain(4 + k, part + "Image", CS) for k, part in enumerate(window_parts)]
                 + [plain(12 + k, part + "Offset", "vec2f") for k, part in enumerate(window_parts)])

    def layer(name):
        return Record(q + "Meta_ResourceMovie::" + name, [
            plain(1, "Name", CS), plain(2, "Parent", "u32"), plain(3, "Source", CS), plain(4, "Type", CS),
            plain(5, "Index", "u32"), plain(6, "In", "float"), plain(7, "Out", "float"),
            plain(8, "StartInterval", "float"), plain(9, "BlendingMode", CS), optional(10, "TimeRemap", "bool"),
            optional(11, "Polygon", "polygon"), optional(12, "PlayCount", "u32"), optional(13, "Stretch", "float")])

    camera = Record(q + "Meta_ResourceMovie::Meta_MovieCamera3D", [
        plain(1, "CameraPosition", "vec3f"), plain(2, "CameraInterest", "vec3f"), plain(3, "CameraFOV", "float"),
        plain(4, "CameraAspect", "float"), plain(5, "Width", "float"), plain(6, "Height", "float")])
    movie = res("Meta_ResourceMovie", [
        optional(3, "FrameDuration", "float"), optional(4, "Duration", "float"), optional(5, "Width", "float"),
        optional(6, "Height", "float"), optional(7, "KeyFramesPackPath", CS), optional(8, "LoopSegment", "vec2f")],
        includes=[(9, layer("Meta_MovieLayer2D")), (10, layer("Meta_MovieLayer3D")), (11, camera)])
    video = res("Meta_ResourceVideo", [
        plain(3, "FilePath", CS), optional(4, "Alpha", "bool"), optional(5, "CodecType", CS),
        optional(6, "ConverterType", CS), optional(7, "NoSeek", "bool"), optional(8, "FrameRate", "float")])
    sequence = Record(q + "Meta_ResourceAnimation::Meta_Sequence",
                      [plain(1, "ResourceName", CS), plain(2, "Delay", "float")])
    animation = res("Meta_ResourceAnimation", includes=[(3, sequence)])
    hit = res("Meta_ResourceHIT", [plain(3, "FilePath", CS), optional(4, "CodecType", CS),
                                   optional(5, "ConverterType", CS)])
    solid = res("Meta_ResourceImageSolid", [plain(3, "Size", "vec2f"), plain(4, "Color", "colour")])
    internal = res("Meta_ResourceInternalObject", [plain(3, "InternalName", CS), plain(4, "InternalGroup", CS)])
    combine = res("Meta_ResourceImageCombineRGBAndAlpha", [
        optional(3, "AlphaFilePath", CS), optional(4, "AlphaCodecType", CS), optional(5, "RGBFilePath", CS),
        optional(6, "RGBCodecType", CS), optional(7, "Alpha", "bool"), optional(8, "UV", "vec4f"),
        optional(9, "WrapU", "bool"), optional(10, "WrapV", "bool")])
    multiply = res("Meta_ResourceImageMultiplyRGBAndAlpha", [
        optional(3, "WrapU", "bool"), optional(4, "WrapV", "bool"), optional(5, "RGBFilePath", CS),
        optional(6, "RGBCodecType", CS), optional(7, "UV", "vec4f"), optional(8, "AlphaFilePath", CS),
        optional(9, "AlphaCodecType", CS), optional(10, "AlphaUV", "vec4f")])
    substract = res("Meta_ResourceImageSubstract", [
        plain(3, "ImageResource", CS), plain(4, "UV", "vec4f"), optional(5, "UVRotate", "bool"),
        optional(6, "Alpha", "bool")])
    shape = res("Meta_ResourceShape", [plain(3, "Polygon", "polygon")])
    external = res("Meta_ResourceExternal")

    types = [image_default, emitter, font, glyph, cursor_system, cursor_ico, sound, playlist, window, movie,
             video, animation, hit, solid, internal, combine, multiply, substract, shape, external]
    include = Record(q + "Meta_Include", [plain(1, "Path", CS)])
    return Record("Meta_DataBlock", [plain(1, "Name", CS)], includes=[(2, include)],
                  typed=[(3, base, "Resources")], types=[(4 + k, t) for k, t in enumerate(types)])


def _key_frames_pack():
    q = "Meta_KeyFramesPack::"
    remap = Record(q + "Meta_TimeRemap", [plain(1, "LayerIndex", "u32"), plain(2, "Times", "floats")])

    def frames(dim):
        vec = "vec2f" if dim == "2D" else "vec3f"
        rotation = "float" if dim == "2D" else "vec3f"
        frame = Record(q + "Meta_KeyFrames%s::Meta_KeyFrame%s" % (dim, dim), [
            optional(1, "AnchorPoint", vec), optional(2, "Position", vec), optional(3, "Scale", vec),
            optional(4, "Rotation", rotation), optional(5, "Opacity", "float"), optional(6, "Volume", "float"),
            optional(7, "Count", "u32")])
        return Record(q + "Meta_KeyFrames" + dim, [
            plain(1, "LayerIndex", "u32"), optional(2, "Immutable", "bool"), optional(3, "Count", "u32")],
            includes=[(4, frame)])

    return Record("Meta_KeyFramesPack", [plain(1, "MaxIndex", "u32")],
                  includes=[(2, remap), (3, frames("2D")), (4, frames("3D"))])


def _font():
    kerning = Record("Meta_Font::Meta_Char::Meta_Kerning", [plain(1, "Advance", "float"), plain(2, "Code", "u32")])
    char = Record("Meta_Font::Meta_Char", [
        plain(1, "Width", "float"), plain(2, "Offset", "vec2f"), plain(3, "Rect", "vec4f"), plain(4, "Code", "u32")],
        includes=[(5, kerning)])
    return Record("Meta_Font", [plain(1, "Height", "u32")], includes=[(2, char)])


def _texts():
    text = Record("Meta_Texts::Meta_Text", [
        plain(1, "Key", CS), optional(2, "Value", "wstring"), optional(3, "Font", CS),
        optional(4, "CharOffset", "float"), optional(5, "LineOffset", "float")])
    return Record("Meta_Texts", includes=[(1, text)])


ROOTS = [_pak(), _data_block(), _key_frames_pack(), _font(), _texts()]


def schema_lines():
    lines = []

    def describe(record):
        lines.append("record " + record.name)
        for id_, name, kind, presence in record.attributes():
            lines.append("attribute %s %d %s %s %s" % (record.name, id_, name, kind, presence))
        for id_, element in record.includes:
            lines.append("include %s %d %s" % (record.name, id_, element.name))
        for id_, base, _ in record.typed:
            lines.append("typed %s %d %s" % (record.name, id_, base.name))
        for type_id, element in record.types:
            lines.append("type %s %d %d %s" % (record.name, record.typed[0][0], type_id, element.name))
        for _, element in record.includes:
            describe(element)
        for _, base, _ in record.typed:
            describe(base)
        for _, element in record.types:
            describe(element)

    for root in ROOTS:
        describe(root)
    return lines


def find_root(name):
    for root in ROOTS:
        if root.name == name:
            return root
    raise DescriptionError("unknown root record %r (roots: %s)" % (name, ", ".join(r.name for r in ROOTS)))


# --- encoding ----------------------------------------------------------------------------------------


class DescriptionError(Exception):
    pass


def size_code(value, long_form=False):
    if not isinstance(value, int) or value < 0 or value > 0xFFFFFFFF:
        raise DescriptionError("size-coded value out of range: %r" % (value,))
    if value < 255 and not long_form:
        return bytes([value])
    return b"\xff" + struct.pack("<I", value)


def coded(value):
    """A size-coded number of the raw form: a number, or {"long": n} for the five-byte form."""
    if isinstance(value, dict):
        return size_code(value["long"], True)
    return size_code(value)


class Strings:
    """The string table, filled in order of first use."""

    def __init__(self):
        self.items = []
        self.index = {}

    def add(self, text):
        data = text.encode("utf-8")
        if data not in self.index:
            self.index[data] = len(self.items)
            self.items.append(data)
        return self.index[data]

    def encode(self, count=None):
        out = bytearray(struct.pack("<I", len(self.items) if count is None else count))
        for data in self.items:
            out += size_code(len(data)) + data
        return bytes(out)


def floats(values):
    return b"".join(struct.pack("<f", float(v)) for v in values)


def encode_value(kind, value, strings, where):
    def need_list(n):
        if not isinstance(value, list) or len(value) != n:
            raise DescriptionError("%s: %s needs a list of %d numbers" % (where, kind, n))

    if kind == "bool":
        return b"\x01" if value else b"\x00"
    if kind == "u32":
        return struct.pack("<I", int(value) & 0xFFFFFFFF)
    if kind == "float":
        return struct.pack("<f", float(value))
    if kind == CS:
        if not isinstance(value, str):
            raise DescriptionError("%s: const_string needs a string" % where)
        return size_code(strings.add(value))
    if kind == "wstring":
        data = value.encode("utf-8")
        return size_code(len(data)) + data
    if kind == "char":
        data = value.encode("utf-8")
        return size_code(len(data)) + data
    if kind == "colour":
        need_list(4)
        return floats(value)
    if kind in ("vec2f", "vec3f", "vec4f"):
        need_list(int(kind[3]))
        return floats(value)
    if kind == "floats":
        return size_code(len(value)) + floats(value)
    if kind == "polygon":
        flat = [c for point in value for c in point]
        return size_code(len(flat)) + floats(flat)
    raise DescriptionError("%s: unknown kind %r" % (where, kind))


def group_key(record):
    return record.short()[len("Meta_"):]


def find_type(record, name):
    short = name if name.startswith("Meta_") else "Meta_" + name
    for type_id, element in record.types:
        if element.short() == short:
            return type_id, element
    raise DescriptionError("%s: unknown record type %r in its typed group" % (record.name, name))


def encode_record(record, desc, strings):
    if not isinstance(desc, dict):
        raise DescriptionError("%s: a record is a JSON object" % record.name)
    known = {"record"}
    # A bytearray grows in place: bytes would be copied whole at every element of a large group.
    out = bytearray()

    attributes = [a for a in record.attributes() if a[1] in desc]
    known.update(a[1] for a in attributes)
    out += size_code(len(attributes))
    for id_, name, kind, _ in attributes:
        out += size_code(id_) + encode_value(kind, desc[name], strings, record.name + "." + name)

    includes = [(id_, element) for id_, element in record.includes if group_key(element) in desc]
    out += size_code(len(includes))
    for id_, element in includes:
        key = group_key(element)
        known.add(key)
        children = desc[key]
        out += size_code(len(children)) + size_code(id_)
        for child in children:
            out += encode_record(element, child, strings)

    typed = [(id_, name) for id_, _, name in record.typed if name in desc]
    out += size_code(len(typed))
    for id_, name in typed:
        known.add(name)
        children = desc[name]
        out += size_code(len(children)) + size_code(id_)
        for child in children:
            if not isinstance(child, dict) or "record" not in child:
                raise DescriptionError("%s.%s: every element names its \"record\"" % (record.name, name))
            type_id, element = find_type(record, child["record"])
            out += size_code(type_id) + encode_record(element, child, strings)

    unknown = sorted(set(desc) - known)
    if unknown:
        raise DescriptionError("%s: not in its schema: %s" % (record.name, ", ".join(unknown)))
    return bytes(out)


def wrap(body, magic=MAGIC, version=VERSION, body_size=None, packed_size=None, packed=None):
    if packed is None:
        packed = zlib.compress(body)
    header = struct.pack("<IIII", magic, version, len(body) if body_size is None else body_size,
                         len(packed) if packed_size is None else packed_size)
    return header + packed


def write_named(desc):
    root = find_root(desc.get("record"))
    strings = Strings()
    record = encode_record(root, desc, strings)
    return wrap(strings.encode() + record)


# --- the raw form ------------------------------------------------------------------------------------


def hexbytes(text):
    """Hex bytes ("ab 01 ..."), or a list of pieces, each hex bytes or {"hex": "...", "times": n} (the
    piece n times over), for bodies of millions of repeated elements."""
    if isinstance(text, list):
        out = bytearray()
        for piece in text:
            if isinstance(piece, dict):
                out += hexbytes(piece["hex"]) * int(piece.get("times", 1))
            else:
                out += hexbytes(piece)
        return bytes(out)
    return bytes.fromhex(text.replace(" ", ""))


def encode_raw_value(attribute, strings):
    """One attribute of the raw form: {"id": n, "kind": k, "value": v} or {"id": n, "bytes": "hex"}.

    const_string values may be {"index": n} (any index, written as given); floats and polygon values may
    be {"count": n, "values": [...]} (a count that differs from the values); wstring and char values may
    be {"hex": "..."} (bytes that need not be UTF-8); polygon values may be a flat list (an odd count)."""
    if "bytes" in attribute:
        return hexbytes(attribute["bytes"])
    kind = attribute["kind"]
    value = attribute.get("value")
    if kind == CS and isinstance(value, dict):
        return coded(value["index"])
    if kind in ("floats", "polygon") and isinstance(value, dict):
        return coded(value["count"]) + floats(value["values"])
    if kind == "polygon" and value and not isinstance(value[0], list):
        return size_code(len(value)) + floats(value)
    if kind in ("wstring", "char") and isinstance(value, dict):
        data = hexbytes(value["hex"])
        return size_code(len(data)) + data
    return encode_value(kind, value, strings, "raw attribute %r" % (attribute.get("id"),))


def encode_raw_record(desc, strings):
    """A record of the raw form: {"attributes": [...], "groups": [...], "typed": [...]}.

    Each group is {"id": n, "elements": [records]}, each typed group {"id": n, "elements": [{"type": n,
    "record": record}]}; "count" overrides a group's element count and "attribute_count", "group_count"
    and "typed_count" the record's counts; every id and count may be {"long": n}. {"empty": true} writes
    nothing (a record read as empty at the very end); {"bytes": "hex"} writes the given bytes."""
    if desc.get("empty"):
        return b""
    if "bytes" in desc:
        return hexbytes(desc["bytes"])
    attributes = desc.get("attributes", [])
    groups = desc.get("groups", [])
    typed = desc.get("typed", [])
    out = bytearray(coded(desc.get("attribute_count", len(attributes))))
    for attribute in attributes:
        out += coded(attribute["id"]) + encode_raw_value(attribute, strings)
    out += coded(desc.get("group_count", len(groups)))
    for group in groups:
        elements = group.get("elements", [])
        out += coded(group.get("count", len(elements))) + coded(group["id"])
        for element in elements:
            out += encode_raw_record(element, strings)
    if not desc.get("no_typed_count"):
        out += coded(desc.get("typed_count", len(typed)))
    for group in typed:
        elements = group.get("elements", [])
        out += coded(group.get("count", len(elements))) + coded(group["id"])
        for element in elements:
            out += coded(element["type"]) + encode_raw_record(element.get("record", {}), strings)
    return bytes(out)


def write_raw(raw):
    """The raw form: exactly the bytes described, for broken and hostile files.

    Keys: "strings" (texts entered first, in order), "string_count" (the count written), "root" (a raw
    record) or "body" (the whole body as hex), "after_root" (hex bytes after the root record), "magic",
    "version", "body_size", "packed_size" (header fields), "packed" (hex in place of the zlib stream),
    "after_stream" (hex bytes after the stream), "cut" (the file cut to that many bytes)."""
    strings = Strings()
    for text in raw.get("strings", []):
        strings.add(text)
    if "body" in raw:
        body = hexbytes(raw["body"])
    else:
        root = encode_raw_record(raw.get("root", {"empty": True}), strings)
        body = strings.encode(raw.get("string_count")) + root + hexbytes(raw.get("after_root", ""))
    packed = hexbytes(raw["packed"]) if "packed" in raw else None
    data = wrap(body, raw.get("magic", MAGIC), raw.get("version", VERSION), raw.get("body_size"),
                raw.get("packed_size"), packed)
    data += hexbytes(raw.get("after_stream", ""))
    if "cut" in raw:
        data = data[:raw["cut"]]
    return data


def write_description(desc):
    if isinstance(desc, dict) and "raw" in desc:
        return write_raw(desc["raw"])
    return write_named(desc)


# --- packs -------------------------------------------------------------------------------------------


def xml_attribute(text):
    out = []
    for ch in str(text):
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == '"':
            out.append("&quot;")
        elif ch in "\n\r\t":
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def texts_xml(entries):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<Texts>"]
    for entry in entries:
        attributes = " ".join('%s="%s"' % (name, xml_attribute(value)) for name, value in entry.items())
        lines.append("  <Text %s/>" % attributes)
    lines.append("</Texts>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def file_content(entry, base):
    """The bytes of a listed file: "copy" (a file, relative to the description), "text" or "hex"."""
    if "copy" in entry:
        with open(os.path.join(base, entry["copy"]), "rb") as source:
            return source.read()
    if "text" in entry:
        return entry["text"].encode("utf-8")
    if "hex" in entry:
        return hexbytes(entry["hex"])
    raise DescriptionError("file %r: give \"copy\", \"text\" or \"hex\"" % entry.get("path"))


def compile_scripts(source, base):
    """Compiled modules of a script folder: {relative path: bytes}."""
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "compile_scripts.py")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, tool, os.path.join(base, source), out], check=True)
        result = {}
        for folder, _, files in os.walk(out):
            for name in files:
                full = os.path.join(folder, name)
                with open(full, "rb") as data:
                    result[os.path.relpath(full, out).replace(os.sep, "/")] = data.read()
        return result


def build_pack(desc, base):
    """{path inside the pack: bytes} of a pack description:

    {"description": "pak.bin",                         the Meta_Pak file (default "pak.bin")
     "scripts": [{"path": "Scripts", "source": "src"}], script folders, compiled from "source" (optional)
     "resources": [{"path": "r.bin", "desc": {...}}],  resource files from descriptions (or "copy")
     "texts": [{"path": "t.xml", "entries": [{"Key": "K", "Value": "V"}]}],  or "copy"/"text"
     "files": [{"path": "a.png", "copy": "a.png"}]}    asset files: "copy", "text" or "hex"
    """
    files = {}
    pak = {"record": "Meta_Pak"}
    scripts = desc.get("scripts", [])
    if scripts:
        pak["Scripts"] = [{"Path": s["path"]} for s in scripts]
    for script in scripts:
        if "source" in script:
            for relative, data in compile_scripts(script["source"], base).items():
                files[script["path"].rstrip("/") + "/" + relative] = data
    resources = desc.get("resources", [])
    if resources:
        pak["Resources"] = [{"Resource": [{"Path": r["path"]} for r in resources]}]
    for resource in resources:
        files[resource["path"]] = write_description(resource["desc"]) if "desc" in resource \
            else file_content(resource, base)
    texts = desc.get("texts", [])
    if texts:
        pak["Texts"] = [{"Text": [{"Path": t["path"]} for t in texts]}]
    for text in texts:
        files[text["path"]] = texts_xml(text["entries"]) if "entries" in text else file_content(text, base)
    for entry in desc.get("files", []):
        files[entry["path"]] = file_content(entry, base)
    files[desc.get("description", "pak.bin")] = write_named(desc["pak"]) if "pak" in desc else write_named(pak)
    return files


def write_pack(files, output):
    if output.endswith(".zip"):
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        with zipfile.ZipFile(output, "w", zipfile.ZIP_STORED) as pack:
            for path in sorted(files):
                pack.writestr(zipfile.ZipInfo(path, (2000, 1, 1, 0, 0, 0)), files[path])
        return
    if os.path.isdir(output):
        shutil.rmtree(output)
    for path, data in files.items():
        full = os.path.join(output, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)


# --- command line ------------------------------------------------------------------------------------


def main(argv):
    parser = argparse.ArgumentParser(description="Write the engine's binary metadata files and packs")
    sub = parser.add_subparsers(dest="mode", required=True)
    for mode in ("file", "pack"):
        p = sub.add_parser(mode)
        p.add_argument("description")
        p.add_argument("-o", "--output", required=True)
    sub.add_parser("schema")
    args = parser.parse_args(argv)

    if args.mode == "schema":
        sys.stdout.write("".join(line + "\n" for line in schema_lines()))
        return 0
    try:
        with open(args.description, encoding="utf-8") as source:
            desc = json.load(source)
        if args.mode == "file":
            data = write_description(desc)
            os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
            with open(args.output, "wb") as out:
                out.write(data)
        else:
            base = os.path.dirname(os.path.abspath(args.description))
            write_pack(build_pack(desc, base), args.output)
    except (DescriptionError, KeyError, TypeError, ValueError, OSError, subprocess.CalledProcessError) as error:
        print("make_metadata: %s: %s" % (args.description, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
