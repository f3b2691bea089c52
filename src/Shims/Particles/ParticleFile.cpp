/*
 * Turns the bytes of a particle file into atlases, a folder tree and emitter descriptions. Reading
 * is a single pass in file order: the header, the atlases with their frames, then the tree, whose
 * emitters refer to atlases by index and so need them read first. The steps share one Reader,
 * which remembers a failed read and keeps the first error message. Damage to the structure rejects
 * the whole file, while an emitter whose values are merely out of range is kept and marked as not
 * valid.
 */
#include "Shims/Particles/ParticleFile.h"

#include <cmath>
#include <cstring>

namespace Ostrel::Particles
{
namespace
{
// Bounds-checked little-endian reader: every read either succeeds or leaves `ok` false.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    // Cannot wrap below zero, because m_pos moves forward only after a check against this value.
    size_t remaining() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }

    // Keeps the first message: an outer step that reports the same failure again does not replace
    // the more exact text. It returns false so that callers can report and leave in one statement.
    bool fail(std::string& error, const std::string& why)
    {
        if (error.empty())
        {
            error = why + " at byte " + std::to_string(m_pos);
        }
        m_ok = false;
        return false;
    }

    // A failure is permanent: later reads fail too, even if they would fit. Callers can therefore
    // read a run of fields and test ok() once at the end. On failure `out` is not touched and the
    // position stays where it was.
    bool bytes(void* out, size_t count)
    {
        if (!m_ok || count > remaining())
        {
            m_ok = false;
            return false;
        }
        std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }

    uint8_t u8()
    {
        // The zero stays in place if the read fails, so a failed number comes back as 0 and not as
        // an undefined value.
        uint8_t b[1] = {0};
        bytes(b, 1);
        return b[0];
    }

    uint16_t u16()
    {
        uint8_t b[2] = {0, 0};
        bytes(b, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }

    uint32_t u32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        bytes(b, 4);
        // The bytes are widened before the shift, since shifting a promoted int by 24 could reach
        // its sign bit. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }

    int32_t i32() { return int32_t(u32()); }

    // Copies the bit pattern, which is the well-defined way to reinterpret it. The result may be
    // NaN or infinite; checkEmitter deals with that.
    float f32()
    {
        uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    double f64()
    {
        uint64_t lo = u32();
        uint64_t hi = u32();
        // The low half comes first in the file, as in the other little-endian numbers.
        uint64_t bits = lo | (hi << 32);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    // Returns a pointer into the caller's buffer without copying, so the bytes must be used or
    // copied while that buffer lives.
    const uint8_t* take(size_t count)
    {
        if (!m_ok || count > remaining())
        {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

constexpr size_t HeaderSize = 12;
// A lower bound: real entries are longer, but it is enough to refuse counts that the rest of the
// file cannot hold.
constexpr size_t MinEntrySize = 1 + 2 + 1; // kind, name length, one name byte
// The sum follows the reads in readEmitter, from the background rectangle to the type count, and
// comes to 72 bytes. A field added there must be added here.
constexpr size_t EmitterBodySize = 16 + 8 + 8 + 4 + 8 + 4 + 4 + 4 + 12 + 4;
// The 19 four-byte fields that readEmitter reads for one particle type.
constexpr size_t TypeSize = 76;

// Reads a 16-bit length and that many bytes; an empty name is an error. Zero bytes inside the text
// are let through here, so callers check for them.
bool readName(Reader& reader, std::string& out, std::string& error, const char* what)
{
    uint16_t length = reader.u16();
    if (!reader.ok())
    {
        return reader.fail(error, std::string("truncated ") + what + " name");
    }
    if (length == 0 || length > MaxNameSize)
    {
        return reader.fail(error,
                           std::string(what) + " name length " + std::to_string(length) + " out of range");
    }
    const uint8_t* text = reader.take(length);
    if (text == nullptr)
    {
        return reader.fail(error, std::string("truncated ") + what + " name");
    }
    out.assign(reinterpret_cast<const char*>(text), length);
    return true;
}

// Keeps out names that a path could not reach: Magic_SetCurrentFolder splits at slashes and gives
// "." and ".." a meaning of their own. A zero byte would cut the name short where it is handed out
// as a C string.
bool isEntryName(const std::string& name)
{
    if (name == "." || name == "..")
    {
        return false;
    }
    for (char c : name)
    {
        if (c == '\0' || c == '/')
        {
            return false;
        }
    }
    return true;
}

// The limit itself is allowed, on both sides of zero.
bool finite(float value, float limit = MaxMagnitude)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// The ranges of the values of an emitter; a value outside them makes the emitter unloadable.
std::string checkEmitter(const EmitterDesc& desc, const std::vector<Atlas>& atlases)
{
    if (!std::isfinite(desc.updateTime) || desc.updateTime < MinUpdateTime || desc.updateTime > MaxUpdateTime)
    {
        return "update time out of range";
    }
    if (!std::isfinite(desc.backgroundScale))
    {
        return "background scale is not a number";
    }
    if (!finite(desc.x) || !finite(desc.y))
    {
        return "position out of range";
    }
    // Bounding interval2 and requiring interval1 not to exceed it bounds both. Equal values pass.
    if (desc.interval1 > desc.interval2 || desc.interval2 > MaxInterval)
    {
        return "interval out of range";
    }
    if (!finite(desc.scale) || desc.scale <= 0.f)
    {
        return "scale out of range";
    }
    if (desc.shape > ShapeCircle || !finite(desc.shapeA) || !finite(desc.shapeB) || desc.shapeA < 0.f ||
        desc.shapeB < 0.f)
    {
        return "emission shape out of range";
    }
    for (size_t index = 0; index != desc.types.size(); ++index)
    {
        const ParticleTypeDesc& type = desc.types[index];
        std::string which = "particle type " + std::to_string(index) + ": ";
        // The order matters: the atlas index has to be proved good before it is used to look up
        // the frame count.
        if (type.atlas >= atlases.size() || type.frame >= atlases[type.atlas].frames.size())
        {
            return which + "atlas frame out of range";
        }
        if (!finite(type.rate, MaxRate) || type.rate < 0.f || type.maxParticles > MaxParticlesPerType)
        {
            return which + "emission out of range";
        }
        // A life of 0 is refused, while its variation may be 0.
        if (!finite(type.life, float(MaxInterval)) || !finite(type.lifeVar, float(MaxInterval)) ||
            type.life <= 0.f || type.lifeVar < 0.f)
        {
            return which + "life out of range";
        }
        if (!finite(type.speed) || !finite(type.speedVar) || !finite(type.direction) ||
            !finite(type.spread) || !finite(type.gravityX) || !finite(type.gravityY) || !finite(type.spin) ||
            !finite(type.spinVar))
        {
            return which + "motion out of range";
        }
        if (!finite(type.sizeStart) || !finite(type.sizeEnd) || type.sizeStart < 0.f || type.sizeEnd < 0.f)
        {
            return which + "size out of range";
        }
    }
    return std::string();
}

// Reads one emitter whose name is already set. False means the file is damaged and reading must
// stop. Values that are out of range still return true, with the reason in desc.problem, so the
// entries that follow can be read.
bool readEmitter(Reader& reader, EmitterDesc& desc, const std::vector<Atlas>& atlases, std::string& error)
{
    if (reader.remaining() < EmitterBodySize)
    {
        return reader.fail(error, "truncated emitter '" + desc.name + "'");
    }
    desc.background.left = reader.i32();
    desc.background.top = reader.i32();
    desc.background.right = reader.i32();
    desc.background.bottom = reader.i32();
    desc.backgroundScale = reader.f64();
    desc.x = reader.f32();
    desc.y = reader.f32();
    uint8_t positionMode = reader.u8();
    uint8_t loopMode = reader.u8();
    uint8_t interrupt = reader.u8();
    uint8_t randomMode = reader.u8();
    desc.interval1 = reader.u32();
    desc.interval2 = reader.u32();
    desc.updateTime = reader.f32();
    desc.scale = reader.f32();
    desc.seed = reader.u32();
    uint32_t shape = reader.u32();
    desc.shapeA = reader.f32();
    desc.shapeB = reader.f32();
    uint32_t typeCount = reader.u32();
    if (!reader.ok())
    {
        return reader.fail(error, "truncated emitter '" + desc.name + "'");
    }
    if (positionMode > 1 || loopMode > 1 || interrupt > 1 || randomMode > 1)
    {
        return reader.fail(error, "emitter '" + desc.name + "' has a flag that is neither 0 nor 1");
    }
    desc.positionMode = positionMode != 0;
    desc.loopMode = loopMode;
    desc.interrupt = interrupt != 0;
    desc.randomMode = randomMode != 0;
    // The number is taken over as it stands; checkEmitter compares it with the last known shape.
    desc.shape = ShapeKind(shape);
    if (typeCount > MAGIC_MAX_PARTICLE_TYPES)
    {
        return reader.fail(error, "emitter '" + desc.name + "' has " + std::to_string(typeCount) +
                                      " particle types");
    }
    // Dividing avoids a product that could overflow, and the test comes before the resize so that
    // a damaged count allocates nothing. With 200 bytes left, 200 / 76 = 2 types fit and 3 are
    // refused.
    if (reader.remaining() / TypeSize < typeCount)
    {
        return reader.fail(error, "truncated particle types of emitter '" + desc.name + "'");
    }
    desc.types.resize(typeCount);
    for (ParticleTypeDesc& type : desc.types)
    {
        type.atlas = reader.u32();
        type.frame = reader.u32();
        uint32_t flags = reader.u32();
        type.rate = reader.f32();
        type.maxParticles = reader.u32();
        type.life = reader.f32();
        type.lifeVar = reader.f32();
        type.speed = reader.f32();
        type.speedVar = reader.f32();
        type.direction = reader.f32();
        type.spread = reader.f32();
        type.gravityX = reader.f32();
        type.gravityY = reader.f32();
        type.sizeStart = reader.f32();
        type.sizeEnd = reader.f32();
        type.spin = reader.f32();
        type.spinVar = reader.f32();
        type.colorStart = reader.u32();
        type.colorEnd = reader.u32();
        if (flags > 1)
        {
            return reader.fail(error, "emitter '" + desc.name + "' has unknown particle type flags");
        }
        type.intense = (flags & 1) != 0;
    }
    if (!reader.ok())
    {
        return reader.fail(error, "truncated particle types of emitter '" + desc.name + "'");
    }

    desc.problem = checkEmitter(desc, atlases);
    desc.valid = desc.problem.empty();
    // Texture coordinates wait for this check because it proves that the atlas and frame indices
    // exist.
    if (desc.valid)
    {
        for (ParticleTypeDesc& type : desc.types)
        {
            const Atlas& atlas = atlases[type.atlas];
            const AtlasFrame& frame = atlas.frames[type.frame];
            // Pixels become fractions of the atlas. In an atlas 256 wide, a frame at x 64 with
            // width 32 spans 64 / 256 = 0.25 to 96 / 256 = 0.375.
            type.u0 = float(frame.x) / float(atlas.width);
            type.v0 = float(frame.y) / float(atlas.height);
            type.u1 = float(frame.x + frame.w) / float(atlas.width);
            type.v1 = float(frame.y + frame.h) / float(atlas.height);
            // Height over width; the width is not 0, since readParticleFile refuses such frames.
            type.aspect = float(frame.h) / float(frame.w);
        }
    }
    return true;
}

// Reads the folder tree depth first by recursion. It borrows the reader, the output and the error
// text, and adds the running entry total.
struct TreeReader
{
    Reader& reader;
    ParticleFileData& out;
    std::string& error;
    // Total over the whole tree, not per folder, so MaxEntries limits the file as a whole.
    uint32_t entries = 0;

    bool readFolder(uint32_t folderIndex, uint32_t depth)
    {
        uint32_t count = reader.u32();
        if (!reader.ok())
        {
            return reader.fail(error, "truncated entry count");
        }
        // The total does not exceed MaxEntries, so the subtraction cannot wrap, whereas adding the
        // count to it could. With 10 bytes left, at most 10 / 4 = 2 entries are accepted.
        if (count > reader.remaining() / MinEntrySize || count > MaxEntries - entries)
        {
            return reader.fail(error, "entry count " + std::to_string(count) + " beyond the file");
        }
        entries += count;
        for (uint32_t index = 0; index != count; ++index)
        {
            uint8_t kind = reader.u8();
            std::string name;
            if (!reader.ok())
            {
                return reader.fail(error, "truncated entry");
            }
            if (kind != MAGIC_FOLDER && kind != MAGIC_EMITTER)
            {
                return reader.fail(error, "unknown entry kind " + std::to_string(kind));
            }
            if (!readName(reader, name, error, kind == MAGIC_FOLDER ? "folder" : "emitter"))
            {
                return false;
            }
            if (!isEntryName(name))
            {
                return reader.fail(error, "invalid entry name");
            }
            if (kind == MAGIC_FOLDER)
            {
                // Also limits how deep the recursion can go. The root has depth 0.
                if (depth + 1 > MaxFolderDepth)
                {
                    return reader.fail(error, "folders nested too deep");
                }
                // The index the folder is about to get. Folders are numbered as they are met: if
                // the root holds A and C, and A holds B, then A is 1, B is 2 and C is 3.
                uint32_t child = uint32_t(out.folders.size());
                Folder folder;
                folder.name = name;
                folder.parent = int32_t(folderIndex);
                out.folders.push_back(std::move(folder));
                // The parent is looked up by index again because the push_back above may have
                // moved the folders; a reference held across it would dangle.
                out.folders[folderIndex].entries.push_back({false, child});
                if (!readFolder(child, depth + 1))
                {
                    return false;
                }
            }
            else
            {
                auto desc = std::make_shared<EmitterDesc>();
                desc->name = name;
                if (!readEmitter(reader, *desc, out.atlases, error))
                {
                    return false;
                }
                // The size before the push is the index of this emitter. An emitter with bad
                // values is listed too, so it can still be found by a search.
                out.folders[folderIndex].entries.push_back({true, uint32_t(out.emitters.size())});
                out.emitters.push_back(std::move(desc));
            }
        }
        return true;
    }
};
} // namespace

bool readParticleFile(const uint8_t* data, size_t size, ParticleFileData& out, std::string& error)
{
    out = ParticleFileData();
    // Must be empty at the start, since Reader::fail does not overwrite text that is already
    // there.
    error.clear();
    if (data == nullptr || size < HeaderSize)
    {
        error = "file too small for its header";
        return false;
    }
    Reader reader(data, size);
    // These four reads need no check of their own: the size test above covers their 12 bytes.
    uint32_t magic = reader.u32();
    uint16_t version = reader.u16();
    uint16_t reserved = reader.u16();
    uint32_t declared = reader.u32();
    if (magic != FileMagic)
    {
        return reader.fail(error, "not a particle file");
    }
    if (version != FileVersion || reserved != 0)
    {
        return reader.fail(error, "unsupported version " + std::to_string(version));
    }
    // The stated size includes the header and must match exactly, so a cut or padded file is
    // refused before its contents are read.
    if (declared != size)
    {
        return reader.fail(error, "file states " + std::to_string(declared) + " bytes but holds " +
                                      std::to_string(size));
    }

    uint32_t atlasCount = reader.u32();
    if (!reader.ok())
    {
        return reader.fail(error, "truncated atlas count");
    }
    // 15 bytes is the least an atlas takes: a name length, one name byte and three numbers. The
    // test keeps the resize below in proportion to the file.
    if (atlasCount > MaxAtlases || atlasCount > reader.remaining() / (2 + 1 + 12))
    {
        return reader.fail(error, "atlas count " + std::to_string(atlasCount) + " out of range");
    }
    out.atlases.resize(atlasCount);
    for (Atlas& atlas : out.atlases)
    {
        if (!readName(reader, atlas.file, error, "atlas"))
        {
            return false;
        }
        // The name is handed out as a C string, which would end at the zero byte.
        if (atlas.file.find('\0') != std::string::npos)
        {
            return reader.fail(error, "atlas name holds a zero byte");
        }
        atlas.width = reader.u32();
        atlas.height = reader.u32();
        uint32_t frames = reader.u32();
        if (!reader.ok())
        {
            return reader.fail(error, "truncated atlas");
        }
        // Sides of 0 are refused because readEmitter divides by them.
        if (atlas.width == 0 || atlas.height == 0 || atlas.width > MaxAtlasSide ||
            atlas.height > MaxAtlasSide)
        {
            return reader.fail(error, "atlas size out of range");
        }
        if (frames == 0 || frames > MaxFramesPerAtlas || frames > reader.remaining() / 16)
        {
            return reader.fail(error, "atlas frame count " + std::to_string(frames) + " out of range");
        }
        atlas.frames.resize(frames);
        for (AtlasFrame& frame : atlas.frames)
        {
            frame.x = reader.u32();
            frame.y = reader.u32();
            frame.w = reader.u32();
            frame.h = reader.u32();
            if (!reader.ok())
            {
                return reader.fail(error, "truncated atlas frame");
            }
            // Written with subtractions so that a huge offset plus width cannot wrap around and
            // pass; x is compared first, which keeps width - x from going below zero. In an atlas
            // 256 wide, a frame at x 200 may be 56 wide but not 57.
            if (frame.w == 0 || frame.h == 0 || frame.x > atlas.width || frame.y > atlas.height ||
                frame.w > atlas.width - frame.x || frame.h > atlas.height - frame.y)
            {
                return reader.fail(error, "atlas frame outside its atlas");
            }
        }
    }

    // The root has no name and must be folder 0, where the tree reading starts and where
    // Magic_SetCurrentFolder returns to for "//".
    out.folders.push_back(Folder());
    TreeReader tree{reader, out, error};
    if (!tree.readFolder(0, 0))
    {
        // Drops the half-built tree, so the caller does not receive part of one.
        out = ParticleFileData();
        return false;
    }
    // The tree has to use up the file to its last byte; leftovers mean that some count did not
    // match the contents.
    if (reader.remaining() != 0)
    {
        reader.fail(error, std::to_string(reader.remaining()) + " bytes after the folder tree");
        out = ParticleFileData();
        return false;
    }
    return true;
}
} // namespace Ostrel::Particles
