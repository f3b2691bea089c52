/*
 * Turns one line of text into glyph quads for a bitmap font. Text is first made valid UTF-8, then
 * initialize looks up a glyph per code point and stores its texture rectangle, size and offset
 * while summing the line length. prepareRenderObject places the corners on first use after that
 * and appends four vertices per stored character. measure sums advances the same way without
 * storing anything. The floored advance appears in initialize, measure and placeCorners_, and must
 * stay identical in them, or lengths and drawn positions drift apart.
 */
#include "Nodes/TextLine.h"

#include "Kernel/Log/Logger.h"
#include "Resources/Glyph.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceGlyph.h"

#include <utf8.h>

#include <cmath>
#include <iterator>

namespace Ostrel
{
namespace
{
// Calls `take` with every code point of valid UTF-8 text.
template <class F> void forEachCodePoint(std::string_view text, F&& take)
{
    // Decoding is unchecked and the loop ends on exact equality, so a truncated sequence would
    // step past the end; callers pass text through validText first.
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end)
    {
        take(utf8::unchecked::next(at));
    }
}

// The text as valid UTF-8: itself, or its repaired copy kept in `storage`.
std::string_view validText(std::string_view text, std::string& storage)
{
    // The result may view `storage`, which must therefore outlive it and stay unmodified.
    return TextLine::repairUtf8(text, storage) ? std::string_view(storage) : text;
}
} // namespace

// Returns false and leaves `out` untouched when the text is already valid, so the common case
// copies nothing.
bool TextLine::repairUtf8(std::string_view text, std::string& out)
{
    if (utf8::find_invalid(text.begin(), text.end()) == text.end())
    {
        return false;
    }
    std::string repaired;
    // A replacement character takes three bytes and may stand for a single bad one, so the copy
    // can outgrow the source; the 8 is slack.
    repaired.reserve(text.size() + 8);
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
    // Assigned last, after `text` has been fully read.
    out = std::move(repaired);
    return true;
}

TextLine::TextLine(ServiceProviderInterface* provider, float height, float charOffset)
    : m_serviceProvider(provider), m_height(height), m_charOffset(charOffset)
{
}

void TextLine::initialize(const ResourceFont* font, std::string_view text)
{
    std::string storage;
    const std::string_view valid = validText(text, storage);
    m_chars.clear();
    // The byte count is an upper bound on the code points.
    m_chars.reserve(valid.size());
    m_length = 0.f;
    m_dirty = true;

    const ResourceGlyph* glyphs = font != nullptr ? font->getResourceGlyph() : nullptr;
    const float glyphHeight = glyphs != nullptr ? glyphs->getFontHeight() : 0.f;
    const RenderTextureInterface* texture = font != nullptr ? font->getTexture().get() : nullptr;
    const float imageWidth = texture != nullptr ? static_cast<float>(texture->getWidth()) : 0.f;
    const float imageHeight = texture != nullptr ? static_cast<float>(texture->getHeight()) : 0.f;
    // Without a usable glyph height the scale is 0, which gives quads of no size instead of a
    // division by zero.
    const float scale = glyphHeight > 0.f ? m_height / glyphHeight : 0.f;

    const Glyph* previous = nullptr;
    float kerning = 0.f;
    forEachCodePoint(valid,
                     [&](uint32_t code)
                     {
                         if (code == 0)
                         {
                             return;
                         }
                         const Glyph* glyph = nullptr;
                         if (font == nullptr || !font->hasGlyph(code, &glyph))
                         {
                             LOGGER_ERROR(m_serviceProvider)
                             ("TextLine for resource %s invalid glyph %d",
                              font != nullptr ? font->getName().c_str() : "", static_cast<int>(code));
                             // A skipped code leaves `previous` alone, so kerning pairs the glyphs
                             // on either side of it.
                             return;
                         }
                         if (previous != nullptr)
                         {
                             // Kerning accumulates because it shifts the rest of the line: pairs
                             // of -1 and -2 move the third character by -3. It goes into the
                             // offsets, not into m_length.
                             kerning += previous->getKerning(code);
                         }
                         previous = glyph;
                         CharData data;
                         data.code = code;
                         const gx::vec4f& rect = glyph->getUV();
                         // Pixel rectangle to fraction of the font image: x 64 in an image 256
                         // wide gives 0.25.
                         if (imageWidth > 0.f && imageHeight > 0.f)
                         {
                             data.uv = gx::vec4f(rect.x / imageWidth, rect.y / imageHeight, rect.z / imageWidth,
                                                 rect.w / imageHeight);
                         }
                         data.ratio = glyph->getRatio();
                         data.size = gx::vec2f(glyph->getSize().x * scale, glyph->getSize().y * scale);
                         data.offset = gx::vec2f(glyph->getOffset().x + kerning, glyph->getOffset().y);
                         m_chars.push_back(data);
                         m_length += std::floor(data.ratio * m_height) + m_charOffset;
                     });
    // The offset follows every character but the last.
    if (!m_chars.empty())
    {
        // With height 20, ratio 0.53 and offset 2, three characters add 10 + 2 each, 36 in total,
        // and the length becomes 34.
        m_length -= m_charOffset;
    }
}

// Unlike m_length, `sum` keeps the offset after the last character, so sums of adjacent pieces can
// be added. Codes without a glyph are skipped without a log line.
void TextLine::measure(const ResourceFont* font, std::string_view text, float height, float charOffset,
                       float& sum, uint32_t& count)
{
    std::string storage;
    const std::string_view valid = validText(text, storage);
    sum = 0.f;
    count = 0;
    if (font == nullptr)
    {
        return;
    }
    forEachCodePoint(valid,
                     [&](uint32_t code)
                     {
                         const Glyph* glyph = nullptr;
                         if (code == 0 || !font->hasGlyph(code, &glyph))
                         {
                             return;
                         }
                         sum += std::floor(glyph->getRatio() * height) + charOffset;
                         ++count;
                     });
}

void TextLine::placeCorners_(const gx::vec2f& pen)
{
    float x = pen.x;
    for (CharData& data : m_chars)
    {
        const float x0 = x + data.offset.x;
        const float y0 = pen.y + data.offset.y;
        data.corners[0] = gx::vec3f(x0, y0, 0.f);
        data.corners[1] = gx::vec3f(x0 + data.size.x, y0, 0.f);
        data.corners[2] = gx::vec3f(x0 + data.size.x, y0 + data.size.y, 0.f);
        data.corners[3] = gx::vec3f(x0, y0 + data.size.y, 0.f);
        x += std::floor(data.ratio * m_height) + m_charOffset;
    }
    m_dirty = false;
}

void TextLine::prepareRenderObject(const gx::vec2f& pen, const gx::vec4f& textureUV, uint32_t argb,
                                   bool pixelsnap, TVectorRenderVertex2D& vertices)
{
    // The pen counts only while the corners are dirty; later calls reuse the stored positions
    // whatever pen they pass.
    if (m_dirty)
    {
        placeCorners_(pen);
    }
    const float du = textureUV.z - textureUV.x;
    const float dv = textureUV.w - textureUV.y;
    for (const CharData& data : m_chars)
    {
        // Maps the glyph's fraction into the texture's own rectangle: with u from 0.5 to 1, a
        // fraction of 0.25 gives 0.625.
        const float left = textureUV.x + du * data.uv.x;
        const float top = textureUV.y + dv * data.uv.y;
        const float right = textureUV.x + du * data.uv.z;
        const float bottom = textureUV.y + dv * data.uv.w;
        // Same corner order as placeCorners_, since one index picks both position and UV.
        const gx::vec2f uvs[4] = {gx::vec2f(left, top), gx::vec2f(right, top), gx::vec2f(right, bottom),
                                  gx::vec2f(left, bottom)};
        for (int corner = 0; corner != 4; ++corner)
        {
            // Snapping rounds a copy, so the stored corners stay exact for a call without it.
            gx::vec3f position = data.corners[corner];
            if (pixelsnap)
            {
                position.x = std::floor(position.x + 0.5f);
                position.y = std::floor(position.y + 0.5f);
            }
            vertices.push_back(RenderVertex2D{position, argb, uvs[corner], gx::vec2f()});
        }
    }
}
} // namespace Ostrel
