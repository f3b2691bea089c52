/*
 * Reads a font description file and builds from it a table of glyphs sorted by code, which the
 * look-ups search by halving. The load sorts the char records, merges those of equal code and adds
 * each glyph with its kerning pairs. The font height must be set before a glyph is added, because
 * advances are stored as fractions of it. A file that cannot be read leaves an empty table and
 * still counts as loaded.
 */
#include "Resources/ResourceGlyph.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaFont.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <algorithm>
#include <numeric>

namespace Ostrel
{
// The first entry whose code is not below the given one; callers must still check for the end and
// for an equal code.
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
    // A caller that only asks whether the glyph exists may pass null. The pointer given out leads
    // into the vector, so a later insertion can invalidate it.
    if (glyph != nullptr)
    {
        *glyph = &found->glyph;
    }
    return true;
}

const Glyph* ResourceGlyph::getGlyph(uint32_t code) const
{
    const Glyph* glyph = nullptr;
    // Unlike hasGlyph, this logs a missing code, so it suits codes that are expected to exist.
    if (!hasGlyph(code, &glyph))
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceGlyph: Glyph code '%s:%d' not found", getName().c_str(), code);
        return nullptr;
    }
    return glyph;
}

Glyph* ResourceGlyph::addGlyph(uint32_t code, const gx::vec4f& rect, const gx::vec2f& offset, float width)
{
    // Written as a negation so that a NaN height is refused as well as 0 and negative ones; the
    // height is a divisor below.
    if (!(m_fontHeight > 0.f))
    {
        return nullptr;
    }
    const auto found = lowerBound_(code);
    // The search yields a const iterator; its distance from the start gives the writable one for
    // the same entry.
    const auto at = m_glyphs.begin() + (found - m_glyphs.cbegin());
    if (found != m_glyphs.end() && found->code == code)
    {
        // The first glyph of a code stays, and the new metrics are ignored.
        return &at->glyph;
    }
    // The rectangle comes as left, top, width, height and is stored as edges: 10, 20, 8, 16
    // becomes 10, 20, 18, 36, with 8 x 16 as the size. A width of 8 at a font height of 32 gives
    // an advance of 0.25.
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
    // Starts as true, so only a load that sets it to false leads to the "not found" message.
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
    // Glyphs of an earlier load go before the new height is set, as their advances were divided by
    // the old one.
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
        // A font without glyphs is a successful load; the log line above is only for a file whose
        // chars had to be dropped.
        return true;
    }
    // The char records in code order (file order among records of one code), so that each glyph is added
    // at the end of the table and gets all its pairs in one sort: loading stays O(n log n) whatever the
    // order of the file, where inserting record by record was quadratic for a file written backwards.
    const auto& chars = font.get_Char();
    // Indices are sorted in place of the records, which stay untouched in the parsed font. Codes
    // 66, 65, 66 give the order 1, 0, 2.
    std::vector<uint32_t> order(chars.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&chars](uint32_t left, uint32_t right)
                     { return chars[left].get_Code() < chars[right].get_Code(); });
    m_glyphs.reserve(chars.size());
    std::vector<Glyph::Kerning> pairs;
    // The step is left to the inner loop, which moves past all records of one code. It runs at
    // least once, since the first record equals itself, so the outer loop always advances.
    for (size_t at = 0; at != order.size();)
    {
        const Quorbin::Meta_Font::Meta_Char& first = chars[order[at]];
        pairs.clear();
        for (; at != order.size() && chars[order[at]].get_Code() == first.get_Code(); ++at)
        {
            for (const Quorbin::Meta_Font::Meta_Char::Meta_Kerning& pair : chars[order[at]].get_Kerning())
            {
                // Pairs of repeated records are gathered in file order, so addKernings keeps the
                // earliest advance for each following code.
                pairs.push_back(Glyph::Kerning{pair.get_Code(), pair.get_Advance()});
            }
        }
        // The metrics come from the first record of the code. The result is not null, because the
        // height was found to be above 0 before the loop.
        Glyph* glyph = addGlyph(first.get_Code(), first.get_Rect(), first.get_Offset(), first.get_Width());
        glyph->addKernings(pairs);
    }
    return true;
}

void ResourceGlyph::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}
} // namespace Ostrel
