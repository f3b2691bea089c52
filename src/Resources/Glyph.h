#pragma once

#include "Kernel/Values/Math.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// The metrics of one character of a bitmap font: its rectangle in the font image (left, top, right,
// bottom in image pixels), its drawing offset, its advance as a fraction of the font height, its size in
// pixels and the kerning pairs keyed by the code point of the character that follows, sorted by code.
class Glyph
{
public:
    struct Kerning
    {
        uint32_t code;
        float advance;
    };

    Glyph() = default;
    Glyph(const gx::vec4f& uv, const gx::vec2f& offset, float ratio, const gx::vec2f& size)
        : m_uv(uv), m_offset(offset), m_ratio(ratio), m_size(size)
    {
    }

    const gx::vec4f& getUV() const { return m_uv; }
    const gx::vec2f& getOffset() const { return m_offset; }
    float getRatio() const { return m_ratio; }
    const gx::vec2f& getSize() const { return m_size; }

    // The advance of the pair with the following code point, 0 without one.
    float getKerning(uint32_t code) const;
    // Adds the pair unless the code has one already (the first advance stays).
    void addKerning(uint32_t code, float advance);
    // Adds the pairs in their order as addKerning would one by one, in one sort whatever their order.
    void addKernings(const std::vector<Kerning>& pairs);

    const std::vector<Kerning>& getKernings() const { return m_kerning; }

private:
    gx::vec4f m_uv;
    gx::vec2f m_offset;
    float m_ratio = 0.f;
    gx::vec2f m_size;
    std::vector<Kerning> m_kerning;
};
} // namespace Ostrel
