/*
 * Copies a shape's polygon out of its metadata record and presents the shape to visitors as a
 * plain resource.
 */
#include "Resources/ResourceShape.h"

#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
bool ResourceShape::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceShape>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_polygon = record->get_Polygon();
    return true;
}

void ResourceShape::accept(ResourceVisitor* visitor)
{
    // The cast selects the generic visit.
    visitor->visit(static_cast<ResourceReference*>(this));
}
} // namespace Ostrel
