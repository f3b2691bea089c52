#pragma once

#include "Metadata/MetadataReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Varnex
{
// The schema of record types as text, one line per record, attribute, group and type id.
using SchemaLines = std::vector<std::string>;

// Base of every record of a metadata file: numbered attributes, include groups of child records and
// typed groups of records named by type id. Derived record types answer the four hooks; `parse` reads the
// three sections of one record and calls them.
class Metadata
{
public:
    Metadata() = default;
    Metadata(const Metadata&) = default;
    Metadata& operator=(const Metadata&) = default;
    Metadata(Metadata&&) = default;
    Metadata& operator=(Metadata&&) = default;

    // Reads one record starting at `position` and leaves the position after it. A record that starts
    // exactly at the end of the body is read as empty. False for malformed data; never throws.
    bool parse(const uint8_t* body, size_t size, size_t& position, MetadataLoaderInterface* loader);

protected:
    ~Metadata() = default;

    // Reads the value of attribute `id`; false for an id the record type does not know or malformed data.
    virtual bool _parseAttribute(const uint8_t* body, size_t size, size_t& position, uint32_t id) = 0;
    // Makes room for `count` elements of group `id`; false for a group the record type does not know.
    virtual bool _prepareGroup(uint32_t id, uint32_t count) = 0;
    // Parses the next element of include group `id` into its next prepared slot.
    virtual bool _parseGroupElement(const uint8_t* body, size_t size, size_t& position, uint32_t id) = 0;
    // Creates, parses and appends a record of type `typeId` to the typed group.
    virtual bool _parseGeneratedElement(const uint8_t* body, size_t size, size_t& position,
                                        uint32_t typeId) = 0;

    // Counts the memory of `count` items of `size` bytes that the record builds against the budget of the
    // load; false once the load has passed it. Counted before the items are made, where their number is
    // known, so that a hostile count is refused before its memory is taken.
    bool charge_(uint64_t count, size_t size)
    {
        return m_loader == nullptr || m_loader->chargeMemory(count * size);
    }

    // Parses a child record with this record's loader.
    bool parseChild_(Metadata& child, const uint8_t* body, size_t size, size_t& position)
    {
        return child.parse(body, size, position, m_loader);
    }

    // One reader per member type; a malformed value answers false.
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, bool& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, uint32_t& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, float& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, const_string& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, std::wstring& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, Ostrel::ColourValue& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec2f& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec3f& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec4f& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, std::vector<float>& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, Ostrel::Polygon& out);
    bool readAttribute_(const uint8_t* body, size_t size, size_t& position, wchar_t& out);

    // Creates a record of type Record, parses it and on success appends it to a typed group; a record that
    // fails is destroyed.
    template <class Record, class Group>
    bool generateElement_(Group& group, const uint8_t* body, size_t size, size_t& position)
    {
        // The group counted a base record for every element when it was prepared; the rest of this one.
        using Base = typename Group::value_type::element_type;
        if (!charge_(1, sizeof(Record) - sizeof(Base)))
        {
            return false;
        }
        std::unique_ptr<Record> record = std::make_unique<Record>();
        if (!parseChild_(*record, body, size, position))
        {
            return false;
        }
        group.push_back(std::move(record));
        return true;
    }

    // The ends of the chains of attribute descriptions and member visits of the record types.
    static void describeAttributes_(SchemaLines&, const char*) {}

public:
    template <class Visitor> void visitMembers(Visitor&) const {}

protected:
    MetadataLoaderInterface* m_loader = nullptr;
    // The id of the typed group whose elements are being read, so that type ids given under the id of an
    // include group are refused instead of landing in the typed group.
    uint32_t m_typedGroup = 0xFFFFFFFFu;
};

// Runs one value reader over the body; a malformed value answers false.
template <class Read> inline bool guarded_(const uint8_t* body, size_t size, size_t& position, Read read)
{
    try
    {
        MetadataReader reader(body, size, position);
        read(reader);
        return true;
    }
    catch (const ArchiveException&)
    {
        return false;
    }
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, bool& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { out = reader.readBool(); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, uint32_t& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { out = reader.readU32(); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, float& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { out = reader.readFloat(); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, const_string& out)
{
    if (m_loader == nullptr)
    {
        return false;
    }
    return guarded_(body, size, position,
                    [&](MetadataReader& reader) { reader.readConstString(*m_loader, out); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, std::wstring& out)
{
    if (m_loader == nullptr)
    {
        return false;
    }
    return guarded_(body, size, position,
                    [&](MetadataReader& reader) { reader.readWString(*m_loader, out); }) &&
           charge_(out.size(), sizeof(wchar_t));
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position,
                                     Ostrel::ColourValue& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readColour(out); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec2f& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readVec2f(out); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec3f& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readVec3f(out); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, gx::vec4f& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readVec4f(out); });
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position,
                                     std::vector<float>& out)
{
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readFloats(out); }) &&
           charge_(out.size(), sizeof(float));
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, Ostrel::Polygon& out)
{
    const size_t before = out.outer().size();
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readPolygon(out); }) &&
           charge_(out.outer().size() - before, sizeof(gx::vec2f));
}

inline bool Metadata::readAttribute_(const uint8_t* body, size_t size, size_t& position, wchar_t& out)
{
    if (m_loader == nullptr)
    {
        return false;
    }
    return guarded_(body, size, position, [&](MetadataReader& reader) { reader.readChar(*m_loader, out); });
}

// The four hooks have bodies that answer false: a derived record type passes ids it does not define on
// to its base, and the chain ends here.
inline bool Metadata::_parseAttribute(const uint8_t*, size_t, size_t&, uint32_t)
{
    return false;
}
inline bool Metadata::_prepareGroup(uint32_t, uint32_t)
{
    return false;
}
inline bool Metadata::_parseGroupElement(const uint8_t*, size_t, size_t&, uint32_t)
{
    return false;
}
inline bool Metadata::_parseGeneratedElement(const uint8_t*, size_t, size_t&, uint32_t)
{
    return false;
}
} // namespace Varnex
