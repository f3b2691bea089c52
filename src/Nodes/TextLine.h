#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/VectorVertices.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel
{
class ResourceFont;
class ServiceProviderInterface;

// One drawn character of a text line: its code point, its four corners once placed (top-left, top-right,
// bottom-right, bottom-left; z 0), its rectangle in the font image as fractions (left, top, right,
// bottom), its drawing offset (kerning included), its size at the line's height and its advance ratio.
struct CharData
{
    uint32_t code = 0;
    gx::vec3f corners[4];
    gx::vec4f uv;
    gx::vec2f offset;
    gx::vec2f size;
    float ratio = 0.f;
};

// One laid-out line of a text field: the glyph records of its characters at a font height, its advance
// length, and its quads' corners, placed once from the first pen position it is drawn at.
class TextLine
{
public:
    TextLine(ServiceProviderInterface* provider, float height, float charOffset);

    // Fills the line from UTF-8 text. Each invalid sequence reads as U+FFFD; a code point without a glyph
    // (also when the font is not compiled) is logged and takes no place.
    void initialize(const ResourceFont* font, std::string_view text);

    float getLength() const { return m_length; }
    uint32_t getCharsCount() const { return static_cast<uint32_t>(m_chars.size()); }
    const std::vector<CharData>& getChars() const { return m_chars; }
    bool isDirty() const { return m_dirty; }

    // Appends four vertices per character: the corners (placed from the pen on the first call, reused
    // afterwards), rounded to whole pixels with `pixelsnap`, the colour, and the glyph's rectangle mapped
    // into the texture's UV rectangle (u0, v0, u1, v1).
    void prepareRenderObject(const gx::vec2f& pen, const gx::vec4f& textureUV, uint32_t argb, bool pixelsnap,
                             TVectorRenderVertex2D& vertices);

    // The advance of a text as a line of it would have: the floored advances and the character offsets
    // between characters, ignoring kerning and characters without a glyph. Logs nothing and builds no
    // records. `count` receives the number of characters that have a glyph; `sum` the advances each with
    // its character offset, so that pieces add up: the length is `sum` less one character offset.
    static void measure(const ResourceFont* font, std::string_view text, float height, float charOffset,
                        float& sum, uint32_t& count);

    // The text with every invalid UTF-8 sequence replaced by U+FFFD, into `out`; false (and `out`
    // untouched) when the text is valid as it stands.
    static bool repairUtf8(std::string_view text, std::string& out);

private:
    void placeCorners_(const gx::vec2f& pen);

    ServiceProviderInterface* m_serviceProvider;
    float m_height;
    float m_length = 0.f;
    float m_charOffset;
    std::vector<CharData> m_chars;
    bool m_dirty = true;
};

using TVectorTextLine = std::vector<TextLine>;
} // namespace Ostrel
