#include "Resources/Glyph.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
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
    m_kerning.insert(found, Kerning{code, advance});
}
} // namespace Ostrel
