/*
 * Takes a cursor's name from its record and hands it out as the path; with no file to read, the
 * buffer is answered as absent.
 */
#include "Resources/ResourceCursorSystem.h"

#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
bool ResourceCursorSystem::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceCursorSystem>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_path = record->get_FilePath();
    return true;
}

void ResourceCursorSystem::accept(ResourceVisitor* visitor)
{
    visitor->visit(static_cast<ResourceReference*>(this));
}

const uint8_t* ResourceCursorSystem::getBuffer(uint32_t& size) const
{
    // The size is written even without bytes, so the caller's variable is never left unset.
    size = 0;
    return nullptr;
}
} // namespace Ostrel
