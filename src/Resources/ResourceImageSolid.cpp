/*
 * Fills an image resource entirely from its record: with no file behind it, validation and
 * compiling have nothing to check or load and simply succeed.
 */
#include "Resources/ResourceImageSolid.h"

#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
bool ResourceImageSolid::_isValid()
{
    return true;
}

bool ResourceImageSolid::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageSolid>(meta);
    if (record == nullptr)
    {
        return false;
    }
    // One record size serves as all three sizes, as there is no texture to measure: 64 by 32 gives
    // 64 by 32 in each.
    m_size = record->get_Size();
    m_maxSize = record->get_Size();
    m_textureSize = record->get_Size();
    m_color = record->get_Color();
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_isAlpha = false;
    m_wrapU = true;
    m_wrapV = true;
    m_texture = nullptr;
    return true;
}

void ResourceImageSolid::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceImageSolid::_compile()
{
    return true;
}
} // namespace Ostrel
