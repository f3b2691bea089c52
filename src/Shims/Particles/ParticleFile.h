#pragma once

#include "Shims/Particles/magic.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Particles
{
// Limits of the file format (see FORMAT.md). Everything a file states is checked against them and
// against the bytes it really holds.
constexpr uint32_t FileMagic = 0x54504845; // "EHPT" read as a little-endian word
constexpr uint16_t FileVersion = 1;
constexpr uint32_t MaxAtlases = 256;
constexpr uint32_t MaxAtlasSide = 16384;
constexpr uint32_t MaxFramesPerAtlas = 4096;
constexpr uint32_t MaxEntries = 65536;
constexpr uint32_t MaxFolderDepth = 16;
constexpr uint32_t MaxNameSize = 255;
constexpr uint32_t MaxParticlesPerType = 10000;
constexpr uint32_t MaxInterval = 600000; // ten minutes, in milliseconds
constexpr float MinUpdateTime = 1.0f;
constexpr float MaxUpdateTime = 1000.0f;
constexpr float MaxRate = 100000.0f;
constexpr float MaxMagnitude = 1.0e6f; // speeds, sizes, gravity, spin, shape sizes, positions

enum ShapeKind : uint32_t
{
    ShapePoint = 0,
    ShapeRectangle = 1,
    ShapeCircle = 2
};

struct AtlasFrame
{
    uint32_t x, y, w, h;
};

struct Atlas
{
    std::string file;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<AtlasFrame> frames;
};

struct ParticleTypeDesc
{
    uint32_t atlas = 0;
    uint32_t frame = 0;
    bool intense = false;
    float rate = 0.f; // particles per second
    uint32_t maxParticles = 0;
    float life = 0.f, lifeVar = 0.f;       // milliseconds
    float speed = 0.f, speedVar = 0.f;     // pixels per second
    float direction = 0.f, spread = 0.f;   // degrees; 0 points along +x, 90 along +y
    float gravityX = 0.f, gravityY = 0.f;  // pixels per second squared
    float sizeStart = 0.f, sizeEnd = 0.f;  // pixels, the width of the quad
    float spin = 0.f, spinVar = 0.f;       // degrees per second
    uint32_t colorStart = 0, colorEnd = 0; // 0xAARRGGBB

    // Resolved from the atlas frame when the file is read.
    float u0 = 0.f, v0 = 0.f, u1 = 0.f, v1 = 0.f;
    float aspect = 1.f; // frame height / frame width
};

struct EmitterDesc
{
    std::string name;
    MAGIC_RECT background = {0, 0, 0, 0};
    double backgroundScale = 1.0;
    float x = 0.f, y = 0.f;
    bool positionMode = false;
    int loopMode = MAGIC_NOLOOP;
    bool interrupt = false;
    bool randomMode = false;
    uint32_t interval1 = 0, interval2 = 0;
    double updateTime = 0.0;
    float scale = 1.f;
    uint32_t seed = 0;
    ShapeKind shape = ShapePoint;
    float shapeA = 0.f, shapeB = 0.f;
    std::vector<ParticleTypeDesc> types;

    // An emitter whose values are out of range is kept in the folder tree but cannot be loaded.
    bool valid = true;
    std::string problem;
};

struct FolderEntry
{
    bool emitter;
    uint32_t index; // into ParticleFileData::folders or ::emitters
};

struct Folder
{
    std::string name;
    int32_t parent = -1; // -1 for the root
    std::vector<FolderEntry> entries;
};

// A whole particle file as read: folder 0 is the root.
struct ParticleFileData
{
    std::vector<Atlas> atlases;
    std::vector<Folder> folders;
    std::vector<std::shared_ptr<const EmitterDesc>> emitters;
};

// Reads a particle file of `size` bytes. A file that is not well formed (wrong header or size, a count,
// length or index beyond the bytes or the limits, bytes left over) is refused with the reason in `error`.
bool readParticleFile(const uint8_t* data, size_t size, ParticleFileData& out, std::string& error);
} // namespace Ostrel::Particles
