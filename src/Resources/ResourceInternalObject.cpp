/*
 * Stores a name and group from the record and loads nothing itself; compiling only checks that
 * both are present.
 */
#include "Resources/ResourceInternalObject.h"

#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
bool ResourceInternalObject::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceInternalObject>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_internalName = record->get_InternalName();
    m_internalGroup = record->get_InternalGroup();
    return true;
}

void ResourceInternalObject::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceInternalObject::_compile()
{
    return !m_internalName.empty() && !m_internalGroup.empty();
}

// _compile takes no references and allocates nothing, so there is nothing to give back.
void ResourceInternalObject::_release() {}
} // namespace Ostrel
