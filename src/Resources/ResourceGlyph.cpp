#include "Resources/ResourceGlyph.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaFont.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <algorithm>

namespace Ostrel
{
std::vector<ResourceGlyph::Entry>::const_iterator ResourceGlyph::lowerBound_(uint32_t code) const
{
    return std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code,
                            [](const Entry& entry, uint32_t value) { return entry.code < value; });
}

bool ResourceGlyph::hasGlyph(uint32_t code, const Glyph** glyph) const
{
    const auto found = lowerBound_(code);
    if (found == m_glyphs.end() || found->code != code)
    {
        return false;
    }
    if (glyph != nullptr)
    {
        *glyph = &found->glyph;
    }
    return true;
}

const Glyph* ResourceGlyph::getGlyph(uint32_t code) const
{
    const Glyph* glyph = nullptr;
    if (!hasGlyph(code, &glyph))
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceGlyph: Glyph code '%s:%d' not found", getName().c_str(), code);
        return nullptr;
    }
    return glyph;
}

Glyph* ResourceGlyph::addGlyph(uint32_t code, const gx::vec4f& rect, const gx::vec2f& offset, float width)
{
    if (!(m_fontHeight > 0.f))
    {
        return nullptr;
    }
    const auto found = lowerBound_(code);
    const auto at = m_glyphs.begin() + (found - m_glyphs.cbegin());
    if (found != m_glyphs.end() && found->code == code)
    {
        return &at->glyph;
    }
    const gx::vec4f uv(rect.x, rect.y, rect.x + rect.z, rect.y + rect.w);
    const auto inserted = m_glyphs.insert(at, Entry{code, Glyph(uv, offset, width / m_fontHeight,
                                                                gx::vec2f(rect.z, rect.w))});
    return &inserted->glyph;
}

bool ResourceGlyph::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceGlyph>(meta);
    if (record == nullptr)
    {
        return false;
    }
    const const_string& path = record->get_FilePath();
    const const_string& pak = getCategory();
    Quorbin::Meta_Font font;
    bool exists = true;
    auto* loader = getService<LoaderServiceInterface>(m_serviceProvider);
    if (loader == nullptr || !loader->load(pak, path, &font, exists))
    {
        if (exists)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceGlyph: Glyph '%s' invalid parse '%s:%s'", getName().c_str(), pak.c_str(), path.c_str());
        }
        else
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceGlyph: Glyph '%s' not found '%s:%s'", getName().c_str(), pak.c_str(), path.c_str());
        }
        // A file read only in part leaves nothing behind: the resource goes on empty.
        font = Quorbin::Meta_Font();
    }
    m_glyphs.clear();
    m_fontHeight = static_cast<float>(font.get_Height());
    if (!(m_fontHeight > 0.f))
    {
        if (!font.get_Char().empty())
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceGlyph::_loader '%s' font height %g is not above 0, no glyph added '%s:%s'",
             getName().c_str(), double(m_fontHeight), pak.c_str(), path.c_str());
        }
        return true;
    }
    for (const Quorbin::Meta_Font::Meta_Char& character : font.get_Char())
    {
        Glyph* glyph = addGlyph(character.get_Code(), character.get_Rect(), character.get_Offset(),
                                character.get_Width());
        for (const Quorbin::Meta_Font::Meta_Char::Meta_Kerning& pair : character.get_Kerning())
        {
            glyph->addKerning(pair.get_Code(), pair.get_Advance());
        }
    }
    return true;
}

void ResourceGlyph::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}
} // namespace Ostrel
