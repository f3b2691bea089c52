#pragma once

#include "Kernel/ColourValue.h"
#include "Kernel/ConstString.h"
#include "Kernel/Math.h"
#include "Kernel/Polygon.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel
{
class ServiceProviderInterface;
}

namespace Varnex
{
using Tolvex::const_string;

// Thrown by the value readers for malformed data; caught inside the record reader, never further out.
class ArchiveException
{
};

// What a record needs of the loader of the current load: the string table and the services.
class MetadataLoaderInterface
{
public:
    virtual size_t getStringTableSize() const = 0;
    // The string of the table at `index`, which must be below getStringTableSize().
    virtual const const_string& getStringTableEntry(size_t index) const = 0;
    virtual Ostrel::ServiceProviderInterface* getServiceProvider() const = 0;
    // A byte string that the wide-text reader reuses for every attribute.
    virtual std::string& getScratchText() = 0;

protected:
    ~MetadataLoaderInterface() = default;
};

// A checked cursor over the body of one load: every read stays inside [0, size) and advances the one
// position of the load; a read past the end throws ArchiveException and leaves the position unchanged.
class MetadataReader
{
public:
    MetadataReader(const uint8_t* body, size_t size, size_t& position)
        : m_body(body), m_size(size), m_position(position)
    {
    }

    size_t left() const { return m_position <= m_size ? m_size - m_position : 0; }
    bool atEnd() const { return m_position >= m_size; }

    // One byte 0..254 is the value; 255 is followed by the value as four bytes.
    uint32_t readSize();
    // A size-coded count of items that take at least `minItemSize` bytes each; `spare` more items than
    // the bytes left can hold are allowed (for a last element read as empty at the very end).
    uint32_t readCount(size_t minItemSize, size_t spare = 0);
    // `count` bytes at the position; the pointer stays valid while the body lives.
    const uint8_t* take(size_t count);

    bool readBool();
    uint32_t readU32();
    float readFloat();
    void readVec2f(gx::vec2f& out);
    void readVec3f(gx::vec3f& out);
    void readVec4f(gx::vec4f& out);
    void readFloats(std::vector<float>& out);
    // An even float count, the points appended to the outer ring in order.
    void readPolygon(Ostrel::Polygon& out);
    // Four floats on a 0..255 scale, stored through the colour's setters.
    void readColour(Ostrel::ColourValue& out);
    // A size-coded length, then the bytes.
    void readString(std::string& out);
    // A size-coded index into the loader's string table.
    void readConstString(const MetadataLoaderInterface& loader, const_string& out);
    // UTF-8 text converted through "UnicodeService"; a text that does not convert leaves `out` empty.
    void readWString(MetadataLoaderInterface& loader, std::wstring& out);
    // The UTF-8 bytes of one character (at most four), converted through "UnicodeService".
    void readChar(MetadataLoaderInterface& loader, wchar_t& out);

private:
    const uint8_t* m_body;
    size_t m_size;
    size_t& m_position;
};
} // namespace Varnex
