#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What a record needs of the loader of the current load: the string table and the services. The table
// is plain data here, so that the const_string reader reaches it without a call.
class MetadataLoaderInterface
{
public:
    size_t getStringTableSize() const { return m_stringCount; }
    // The string of the table at `index`, which must be below getStringTableSize().
    const const_string& getStringTableEntry(size_t index) const { return m_strings[index]; }

    virtual Ostrel::ServiceProviderInterface* getServiceProvider() const = 0;
    // A byte string that the wide-text reader reuses for every attribute.
    virtual std::string& getScratchText() = 0;

    // Counts `bytes` more of the memory that the current load builds (records, their values, the string
    // table); false once the count passes the load's budget, and the load is then refused.
    bool chargeMemory(uint64_t bytes)
    {
        if (bytes > m_memoryLeft)
        {
            m_memoryLeft = 0;
            m_overBudget = true;
            return false;
        }
        m_memoryLeft -= bytes;
        return !m_overBudget;
    }
    bool overBudget() const { return m_overBudget; }

protected:
    ~MetadataLoaderInterface() = default;

    // Starts the count of a load with its budget in bytes.
    void startBudget_(uint64_t budget)
    {
        m_memoryLeft = budget;
        m_overBudget = false;
    }

    // Points the readers at the table of the current load (none: null and 0).
    void setStringTable_(const const_string* strings, size_t count)
    {
        m_strings = strings;
        m_stringCount = count;
    }

private:
    const const_string* m_strings = nullptr;
    size_t m_stringCount = 0;
    uint64_t m_memoryLeft = UINT64_MAX;
    bool m_overBudget = false;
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
    uint32_t readSize()
    {
        if (m_position >= m_size)
        {
            throw ArchiveException();
        }
        const uint8_t first = m_body[m_position];
        if (first != 255)
        {
            ++m_position;
            return first;
        }
        return readLongSize_();
    }
    // A size-coded count of items that take at least `minItemSize` bytes each; `spare` more items than
    // the bytes left can hold are allowed (for a last element read as empty at the very end).
    uint32_t readCount(size_t minItemSize, size_t spare = 0);
    // `count` bytes at the position; the pointer stays valid while the body lives.
    const uint8_t* take(size_t count)
    {
        if (count > left())
        {
            throw ArchiveException();
        }
        const uint8_t* at = m_body + m_position;
        m_position += count;
        return at;
    }

    bool readBool() { return *take(1) != 0; }
    uint32_t readU32()
    {
        uint32_t value;
        std::memcpy(&value, take(4), 4);
        return value;
    }
    float readFloat()
    {
        float value;
        std::memcpy(&value, take(4), 4);
        return value;
    }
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
    void readConstString(const MetadataLoaderInterface& loader, const_string& out)
    {
        const size_t start = m_position;
        const uint32_t index = readSize();
        if (index >= loader.getStringTableSize())
        {
            m_position = start;
            throw ArchiveException();
        }
        out = loader.getStringTableEntry(index);
    }
    // UTF-8 text converted through "UnicodeService"; a text that does not convert leaves `out` empty.
    void readWString(MetadataLoaderInterface& loader, std::wstring& out);
    // The UTF-8 bytes of one character (at most four), converted through "UnicodeService".
    void readChar(MetadataLoaderInterface& loader, wchar_t& out);

private:
    uint32_t readLongSize_();

    const uint8_t* m_body;
    size_t m_size;
    size_t& m_position;
};
} // namespace Varnex
