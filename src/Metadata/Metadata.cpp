#include "Metadata/Metadata.h"

namespace Varnex
{
namespace
{
// The least bytes an element of a group takes: a child record carries its three counts, a typed element
// also its type id. One element more is allowed, for a last one read as empty at the very end.
constexpr size_t IncludeElementSize = 3;
constexpr size_t TypedElementSize = 4;

// Group ids seen in one record; ids from 64 up are defined by no record type, so their hook refuses them.
class SeenGroups
{
public:
    // False when the id was seen before.
    bool add(uint32_t id)
    {
        if (id >= 64)
        {
            return true;
        }
        const uint64_t bit = uint64_t(1) << id;
        if ((m_mask & bit) != 0)
        {
            return false;
        }
        m_mask |= bit;
        return true;
    }

private:
    uint64_t m_mask = 0;
};

} // namespace

bool Metadata::parse(const uint8_t* body, size_t size, size_t& position, MetadataLoaderInterface* loader)
{
    if (position == size)
    {
        return true;
    }
    m_loader = loader;
    try
    {
        MetadataReader reader(body, size, position);

        const uint32_t attributeCount = reader.readSize();
        for (uint32_t index = 0; index != attributeCount; ++index)
        {
            const uint32_t id = reader.readSize();
            if (!_parseAttribute(body, size, position, id))
            {
                return false;
            }
        }

        SeenGroups seen;
        const uint32_t includeCount = reader.readSize();
        for (uint32_t group = 0; group != includeCount; ++group)
        {
            const uint32_t count = reader.readCount(IncludeElementSize, 1);
            const uint32_t id = reader.readSize();
            if (!seen.add(id) || !_prepareGroup(id, count))
            {
                return false;
            }
            for (uint32_t element = 0; element != count; ++element)
            {
                if (!_parseGroupElement(body, size, position, id))
                {
                    return false;
                }
            }
        }

        const uint32_t typedCount = reader.readSize();
        for (uint32_t group = 0; group != typedCount; ++group)
        {
            const uint32_t count = reader.readCount(TypedElementSize, 1);
            const uint32_t id = reader.readSize();
            if (!seen.add(id) || !_prepareGroup(id, count))
            {
                return false;
            }
            m_typedGroup = id;
            for (uint32_t element = 0; element != count; ++element)
            {
                const uint32_t typeId = reader.readSize();
                if (!_parseGeneratedElement(body, size, position, typeId))
                {
                    return false;
                }
            }
        }
    }
    catch (const ArchiveException&)
    {
        return false;
    }
    return true;
}

} // namespace Varnex
