#pragma once

#include "Kernel/Values/Math.h"
#include "Resources/Glyph.h"
#include "Resources/ResourceReference.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// The metrics table of a bitmap font, read once from its glyph file when the resource file is loaded:
// the font height and one glyph per code point, sorted by code. Compiling and releasing change nothing.
class ResourceGlyph final : public ResourceReference
{
public:
    struct Entry
    {
        uint32_t code;
        Glyph glyph;
    };

    ResourceGlyph() = default;

    float getFontHeight() const { return m_fontHeight; }
    // Whether the code has a glyph; the glyph goes through `glyph` when given. Logs nothing.
    bool hasGlyph(uint32_t code, const Glyph** glyph) const;
    // The glyph of the code, or null with an error line.
    const Glyph* getGlyph(uint32_t code) const;
    // The glyph of a char record: a new one, or the one the code already has (the first record of a code
    // wins; the caller adds the later record's kerning pairs to it). The pointer stays valid until the
    // next glyph is added. With a font height not above 0 no glyph is made (its advance ratio would be
    // infinite): null, and the loader says so once.
    Glyph* addGlyph(uint32_t code, const gx::vec4f& rect, const gx::vec2f& offset, float width);

    const std::vector<Entry>& getGlyphs() const { return m_glyphs; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

private:
    std::vector<Entry>::const_iterator lowerBound_(uint32_t code) const;

    float m_fontHeight = 0.f;
    std::vector<Entry> m_glyphs;
};
} // namespace Ostrel
