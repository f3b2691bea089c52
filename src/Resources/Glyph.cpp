/*
 * Keeps the kerning pairs of a glyph in a vector sorted by code with at most one pair per code,
 * which lets a look-up be a binary search. Both ways of adding restore that order before they
 * return, and the look-up relies on it.
 */
#include "Resources/Glyph.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// The first pair whose code is not below the given one. It may be the end or a pair of a higher
// code, so callers test both.
std::vector<Glyph::Kerning>::const_iterator lowerBound(const std::vector<Glyph::Kerning>& pairs, uint32_t code)
{
    return std::lower_bound(pairs.begin(), pairs.end(), code,
                            [](const Glyph::Kerning& pair, uint32_t value) { return pair.code < value; });
}
} // namespace

float Glyph::getKerning(uint32_t code) const
{
    const auto found = lowerBound(m_kerning, code);
    return found != m_kerning.end() && found->code == code ? found->advance : 0.f;
}

void Glyph::addKerning(uint32_t code, float advance)
{
    const auto found = lowerBound(m_kerning, code);
    if (found != m_kerning.end() && found->code == code)
    {
        return;
    }
    // The lower bound is the one place where the insertion keeps the order.
    m_kerning.insert(found, Kerning{code, advance});
}

void Glyph::addKernings(const std::vector<Kerning>& pairs)
{
    // The held pairs come first and the sort is stable, so the first advance of a code stays.
    m_kerning.insert(m_kerning.end(), pairs.begin(), pairs.end());
    const auto byCode = [](const Kerning& left, const Kerning& right) { return left.code < right.code; };
    std::stable_sort(m_kerning.begin(), m_kerning.end(), byCode);
    const auto sameCode = [](const Kerning& left, const Kerning& right) { return left.code == right.code; };
    // Unique drops only neighbours that are equal, hence the sort before it: codes 66, 65, 66
    // become 65, 66, 66 and then 65, 66.
    m_kerning.erase(std::unique(m_kerning.begin(), m_kerning.end(), sameCode), m_kerning.end());
}
} // namespace Ostrel
