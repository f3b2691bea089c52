/*
 * Decodes the basic values of a metadata body, from sizes and counts to vectors, polygons, colours
 * and text. The readers move one shared position forward and throw `ArchiveException` on malformed
 * input, which `guarded_` and `Metadata::parse` turn into false. Element counts are checked
 * against the bytes left before memory is taken for them. Text also needs the loader, which
 * supplies a scratch buffer and the way to the Unicode service.
 */
#include "Metadata/MetadataReader.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/UnicodeServiceInterface.h"

#include <cstring>

namespace Varnex
{
namespace
{
// The float nearest 1/255 (bit pattern 0x3B808081): colour components are stored on a 0..255 scale.
constexpr float ColourScale = 1.f / 255.f;

// The wide form of a UTF-8 text through "UnicodeService"; false when it does not convert.
bool toWide(MetadataLoaderInterface& loader, const char* text, size_t size, wchar_t* buffer, size_t capacity,
            size_t& length)
{
    Ostrel::UnicodeServiceInterface* unicode =
        Ostrel::getService<Ostrel::UnicodeServiceInterface>(loader.getServiceProvider());
    if (unicode == nullptr)
    {
        // Without the service `readWString` gives an empty text, while `readChar` throws.
        return false;
    }
    return unicode->utf8ToUnicode(text, size, buffer, capacity, &length);
}
} // namespace

uint32_t MetadataReader::readLongSize_()
{
    // The long form is one lead byte, still unread here, and a four-byte value.
    if (left() < 5)
    {
        throw ArchiveException();
    }
    uint32_t value;
    std::memcpy(&value, m_body + m_position + 1, 4);
    m_position += 5;
    return value;
}

// Bounds a count by what the rest of the body could hold. With 10 bytes left, items of at least 4
// bytes and no spare, 10 / 4 allows 2, so a count of 3 is refused. `minItemSize` must not be zero.
uint32_t MetadataReader::readCount(size_t minItemSize, size_t spare)
{
    const size_t start = m_position;
    const uint32_t count = readSize();
    if (static_cast<uint64_t>(count) > left() / minItemSize + spare)
    {
        m_position = start;
        throw ArchiveException();
    }
    return count;
}

void MetadataReader::readVec2f(gx::vec2f& out)
{
    // All the bytes are taken before the first write, so short input leaves `out` unchanged.
    const uint8_t* at = take(8);
    std::memcpy(&out.x, at, 4);
    std::memcpy(&out.y, at + 4, 4);
}

void MetadataReader::readVec3f(gx::vec3f& out)
{
    const uint8_t* at = take(12);
    std::memcpy(&out.x, at, 4);
    std::memcpy(&out.y, at + 4, 4);
    std::memcpy(&out.z, at + 8, 4);
}

void MetadataReader::readVec4f(gx::vec4f& out)
{
    const uint8_t* at = take(16);
    std::memcpy(&out.x, at, 4);
    std::memcpy(&out.y, at + 4, 4);
    std::memcpy(&out.z, at + 8, 4);
    std::memcpy(&out.w, at + 12, 4);
}

void MetadataReader::readFloats(std::vector<float>& out)
{
    const size_t start = m_position;
    const uint32_t count = readCount(4);
    try
    {
        const uint8_t* at = take(static_cast<size_t>(count) * 4);
        out.resize(count);
        // An empty vector may return a null `data()`, which must not reach memcpy even for zero
        // bytes.
        if (count != 0)
        {
            std::memcpy(out.data(), at, static_cast<size_t>(count) * 4);
        }
    }
    catch (const ArchiveException&)
    {
        m_position = start;
        throw;
    }
}

// The count is of floats, not points: 6 gives three points, and an odd count is refused. Points
// are appended to the ring, unlike `readFloats`, which replaces its output.
void MetadataReader::readPolygon(Ostrel::Polygon& out)
{
    const size_t start = m_position;
    const uint32_t count = readCount(4);
    if (count % 2 != 0)
    {
        m_position = start;
        throw ArchiveException();
    }
    const uint8_t* at = take(static_cast<size_t>(count) * 4);
    auto& ring = out.outer();
    ring.reserve(ring.size() + count / 2);
    for (uint32_t index = 0; index != count; index += 2)
    {
        gx::vec2f point;
        std::memcpy(&point.x, at + index * 4, 4);
        std::memcpy(&point.y, at + index * 4 + 4, 4);
        ring.push_back(point);
    }
}

void MetadataReader::readColour(Ostrel::ColourValue& out)
{
    const uint8_t* at = take(16);
    float rgba[4];
    std::memcpy(rgba, at, 16);
    out.setR(rgba[0] * ColourScale);
    out.setG(rgba[1] * ColourScale);
    out.setB(rgba[2] * ColourScale);
    out.setA(rgba[3] * ColourScale);
}

void MetadataReader::readString(std::string& out)
{
    const size_t start = m_position;
    const uint32_t length = readSize();
    try
    {
        const uint8_t* at = take(length);
        out.assign(reinterpret_cast<const char*>(at), length);
    }
    catch (const ArchiveException&)
    {
        m_position = start;
        throw;
    }
}

void MetadataReader::readWString(MetadataLoaderInterface& loader, std::wstring& out)
{
    // The scratch text belongs to the loader and is overwritten by the next text read through it.
    std::string& text = loader.getScratchText();
    readString(text);
    out.clear();
    if (text.empty())
    {
        return;
    }
    size_t length = 0;
    // The first pass has no buffer and only measures; the second fills the text sized from it.
    if (!toWide(loader, text.data(), text.size(), nullptr, 0, length) || length == 0)
    {
        return;
    }
    out.resize(length);
    size_t written = 0;
    if (!toWide(loader, text.data(), text.size(), out.data(), length, written))
    {
        out.clear();
        return;
    }
    // Trims the text to what the second pass wrote.
    out.resize(written);
}

void MetadataReader::readChar(MetadataLoaderInterface& loader, wchar_t& out)
{
    const size_t start = m_position;
    const uint32_t length = readSize();
    // One UTF-8 character takes at most four bytes.
    if (length == 0 || length > 4 || length > left())
    {
        m_position = start;
        throw ArchiveException();
    }
    const char* text = reinterpret_cast<const char*>(take(length));
    // The capacity passed is 4, so the fifth element stays zero.
    wchar_t buffer[5] = {};
    size_t written = 0;
    if (!toWide(loader, text, length, buffer, 4, written) || written == 0)
    {
        m_position = start;
        throw ArchiveException();
    }
    out = buffer[0];
}
} // namespace Varnex
