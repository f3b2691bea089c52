/*
 * Lays a text out in lines, builds one set of quads for its letters and one for their outline, and
 * draws both. The work runs in three stages: lines from the text and font, local vertices from the
 * lines and colours, world vertices from the local ones and the world matrix. A stage has its own
 * stale flag and first runs the stage before it when that one is stale, so setters just mark flags
 * and the work waits for a draw or a measure. Compiling supplies the font, its height and the
 * materials the stages depend on.
 */
#include "Nodes/TextField.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceGlyph.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Services/Consts.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Ostrel
{
namespace
{
// Differences of the text entry's offsets at or below this are no change.
constexpr float OffsetEpsilon = 0.0001f;

// An entry's offset near zero counts as not given, so an entry cannot put an offset back to 0. A
// value of 2 replaces 1, but against a current 2.00005 it is left alone, as the difference is
// within the epsilon.
bool takesOffset(float entry, float current)
{
    return std::fabs(entry) > OffsetEpsilon && std::fabs(entry - current) > OffsetEpsilon;
}

// The length of a run of measured pieces: the summed advances less the offset after the last character.
float lengthOf(float sum, uint32_t count, float charOffset)
{
    // Three characters that advance 10 each with an offset of 2 sum to 36 and are 34 long. Without
    // characters there is no trailing offset to take off, and subtracting it would give a negative
    // length.
    return count != 0 ? sum - charOffset : 0.f;
}

// Whether every number inside the format's directives (width, precision, argument number) is at most
// TextField::MaxFormatNumber. Boost.Format reads them into an int without a bound (a longer run of digits
// overflows) and pads to the width it read, so a script's format could ask for gigabytes.
bool formatNumbersBounded(std::string_view format)
{
    // The digit count stands in for the numeric limit, which holds just while the limit is the
    // largest number of that many digits; the assertion ties the two together.
    constexpr size_t maxDigits = 4;
    static_assert(TextField::MaxFormatNumber == 9999);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Flags, width and precision marks and length modifiers; any other character ends a directive.
    constexpr std::string_view inside = "$#+- '.*hlLqjzt";
    size_t at = 0;
    while ((at = format.find('%', at)) != std::string_view::npos)
    {
        ++at;
        // A doubled percent sign is literal text and opens no directive, so both characters are
        // skipped.
        if (at < format.size() && format[at] == '%')
        {
            ++at;
            continue;
        }
        // A directive written between bars ends at its closing bar, whatever characters stand
        // inside; one without bars ends at the first character outside `inside`.
        const bool bars = at < format.size() && format[at] == '|';
        at += bars ? 1 : 0;
        while (at < format.size())
        {
            const char c = format[at];
            if (isDigit(c))
            {
                size_t end = at;
                while (end < format.size() && isDigit(format[end]))
                {
                    ++end;
                }
                // Leading zeros are a flag; the number is what follows them.
                size_t first = at;
                // Stops one short of the end, so a run of zeros still leaves one digit. In
                // "%00012d" the number is 12, two digits, and passes; "%12345d" has five and is
                // refused.
                while (first + 1 < end && format[first] == '0')
                {
                    ++first;
                }
                if (end - first > maxDigits)
                {
                    return false;
                }
                at = end;
                continue;
            }
            // The closing character is consumed before the test. In "%1%" the second percent sign
            // ends the directive, and the outer search must not take it for the start of another
            // one.
            ++at;
            if (bars ? c == '|' : inside.find(c) == std::string_view::npos)
            {
                break;
            }
        }
    }
    return true;
}

bool isOpaqueWhite(const ColourValue& colour)
{
    return colour.isIdentity() ||
           (colour.getR() == 1.f && colour.getG() == 1.f && colour.getB() == 1.f && colour.getA() == 1.f);
}
} // namespace

TextField::TextField() = default;

void TextField::invalidateAll_()
{
    m_invalidateTextLines = true;
    m_invalidateVertices = true;
    m_invalidateVerticesWM = true;
}

// The lines stay valid: this is for changes that affect colours or positions but not where the
// text breaks. Stale local vertices make the world ones stale too, so both flags go together.
void TextField::invalidateVertices_()
{
    m_invalidateVertices = true;
    m_invalidateVerticesWM = true;
}

void TextField::setResourceFont(ResourceFont* font)
{
    if (font == m_font.get())
    {
        return;
    }
    m_font.set(font);
    invalidateAll_();
    // Compiling takes the height from the new font and sets the line offset to 0, so values set
    // earlier for either do not outlast a change of font.
    recompile();
}

void TextField::setText(const std::string& text)
{
    if (text == m_text)
    {
        return;
    }
    m_text = text;
    invalidateAll_();
}

// The font height and the line offset place every line, so a change of either lays the lines out again.
void TextField::setFontHeight(float height)
{
    m_fontHeight = height;
    invalidateAll_();
}

void TextField::setLineOffset(float offset)
{
    m_lineOffset = offset;
    invalidateAll_();
}

void TextField::setCharOffset(float offset)
{
    m_charOffset = offset;
    invalidateAll_();
}

void TextField::setMaxLen(float length)
{
    m_maxWidth = length;
    invalidateAll_();
}

void TextField::setOutlineColor(const ColourValue& colour)
{
    m_outlineColor = colour;
    invalidateAll_();
}

void TextField::enableOutline(bool value)
{
    m_outline = value;
    invalidateAll_();
}

void TextField::setHorizontalAlign_(int align)
{
    m_horizontalAlign = align;
    invalidateAll_();
}

void TextField::setVerticalAlign_(int align)
{
    m_verticalAlign = align;
    invalidateAll_();
}

void TextField::setPixelsnap(bool value)
{
    m_pixelsnap = value;
    invalidateAll_();
}

void TextField::setMaxCharCount(int count)
{
    m_maxCharCount = count;
    invalidateAll_();
}

// Applies what the key's entry says about font and offsets, and hands back its text through a
// pointer instead of setting it, so that the caller can format it first. The pointer is set on
// both paths, also without a text service, and callers use it without a null check.
void TextField::takeTextEntry_(const const_string& key, const std::string** text)
{
    // Stored before the service is looked up, so `getDefaultText` can still find the entry once
    // the service is there.
    m_key = key;
    auto* texts = getService<TextServiceInterface>(m_serviceProvider);
    if (texts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("TextField::setTextByKey '%s' no text service", getName().c_str());
        static const std::string empty;
        *text = &empty;
        return;
    }
    const TextEntry& entry = texts->getTextEntry(key);
    *text = &entry.text;
    if (!entry.font.empty())
    {
        auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
        auto* font = dynamic_cast<ResourceFont*>(
            resources != nullptr ? resources->getResourceReference(entry.font) : nullptr);
        // A missing font is logged and the field keeps the one it has; the entry's offsets and
        // text are still taken.
        if (font == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("TextField::setTextByKey '%s' key '%s' font '%s' not found", getName().c_str(), key.c_str(),
             entry.font.c_str());
        }
        else if (font != m_font.get())
        {
            setResourceFont(font);
        }
    }
    // The offsets come after the font, because compiling for a new font sets the line offset to 0
    // and would wipe out the entry's value.
    if (takesOffset(entry.charOffset, m_charOffset))
    {
        m_charOffset = entry.charOffset;
        invalidateAll_();
    }
    if (takesOffset(entry.lineOffset, m_lineOffset))
    {
        m_lineOffset = entry.lineOffset;
        invalidateAll_();
    }
}

void TextField::setTextByKey(const const_string& key)
{
    if (key.empty())
    {
        return;
    }
    const std::string* text = nullptr;
    takeTextEntry_(key, &text);
    setText(*text);
}

// The entry's text is the first argument and the value the second: "%1%: %2%" with the text
// "Coins" and 5 gives "Coins: 5". When the format is refused the shown text stays, but the key,
// font and offsets of the entry have already been applied. An empty key changes nothing and counts
// as success.
bool TextField::setTextByKeyFormat(const const_string& key, const std::string& format, unsigned int value,
                                   std::string* error)
{
    if (key.empty())
    {
        return true;
    }
    const std::string* text = nullptr;
    takeTextEntry_(key, &text);
    std::string reason;
    std::string formatted;
    if (!formatNumbersBounded(format))
    {
        reason = "width, precision or argument number above " + std::to_string(MaxFormatNumber);
    }
    else
    {
        // Boost.Format throws when the format takes fewer or more than these two arguments; nothing of
        // it leaves the engine.
        try
        {
            formatted = (boost::format(format) % *text % value).str();
        }
        catch (const std::exception& e)
        {
            reason = e.what();
        }
    }
    if (!reason.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextField::setTextByKeyFormat '%s' key '%s' invalid format '%s': %s", getName().c_str(), key.c_str(),
         format.c_str(), reason.c_str());
        if (error != nullptr)
        {
            *error = reason;
        }
        return false;
    }
    setText(formatted);
    return true;
}

// Reads the entry of the last key afresh, so the answer ignores formatting and any text set
// directly since.
std::string TextField::getDefaultText() const
{
    auto* texts = getService<TextServiceInterface>(m_serviceProvider);
    return texts != nullptr ? texts->getTextEntry(m_key).text : std::string();
}

// Measuring needs the compiled font, so an uncompiled field logs an error and answers the size
// from the last layout. Otherwise stale lines are laid out here, without building any vertices.
gx::vec2f TextField::getTextSize()
{
    if (!isCompile())
    {
        LOGGER_ERROR(m_serviceProvider)("TextField::getTextLength '%s' not compile", getName().c_str());
        return m_textSize;
    }
    if (m_invalidateTextLines)
    {
        updateTextLines_();
    }
    return m_textSize;
}

// The sum of what the lines report. Line breaks and the blanks at which a line was wrapped belong
// to no line, so the count can be smaller than the number of characters in the text.
int TextField::getCharCount()
{
    if (!isCompile())
    {
        LOGGER_ERROR(m_serviceProvider)("TextField::getCharCount '%s' not compile", getName().c_str());
        return 0;
    }
    if (m_invalidateTextLines)
    {
        updateTextLines_();
    }
    return m_charCount;
}

void TextField::addLine_(const ResourceFont* font, std::string_view text)
{
    m_lines.emplace_back(m_serviceProvider, m_fontHeight, m_charOffset);
    m_lines.back().initialize(font, text);
}

void TextField::updateTextLines_()
{
    // Cleared at the start; the layout below marks just the later stages, so the flag stays clear
    // until the next change.
    m_invalidateTextLines = false;
    m_lines.clear();
    m_charCount = 0;
    const ResourceFont* font = m_font.get();

    // Bad UTF-8 is repaired once here, so the lines and their measures read the same code points.
    std::string repaired;
    // The view may point into `repaired`, which therefore has to live as long as the loops below.
    // `m_text` itself keeps the bytes it was given.
    const std::string_view text = TextLine::repairUtf8(m_text, repaired) ? std::string_view(repaired)
                                                                         : std::string_view(m_text);
    float blankSum = 0.f;
    uint32_t blankCount = 0;
    // The blank is measured once for the whole text and its numbers are added between words, so
    // the pieces need not be measured again for every possible break.
    TextLine::measure(font, " ", m_fontHeight, m_charOffset, blankSum, blankCount);

    struct Word
    {
        size_t begin;
        size_t end;
        float sum;
        uint32_t count;
    };
    std::vector<Word> words;
    size_t pieceBegin = 0;
    // Runs once per line break and once more for the rest, so an empty text still yields one empty
    // line and "a\n\nb" yields three lines, the middle one empty.
    while (true)
    {
        const size_t newline = text.find('\n', pieceBegin);
        const size_t pieceEnd = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view piece = text.substr(pieceBegin, pieceEnd - pieceBegin);

        // The words of the piece, each measured once; the piece's length is theirs with the blanks.
        words.clear();
        float totalSum = 0.f;
        uint32_t totalCount = 0;
        size_t wordBegin = 0;
        while (true)
        {
            // Neighbouring blanks produce empty words: "a  b" splits into "a", an empty word and
            // "b". Adding a blank before every word but the first then restores the exact number
            // of blanks in the measure.
            const size_t blank = piece.find(' ', wordBegin);
            const size_t wordEnd = blank == std::string_view::npos ? piece.size() : blank;
            Word word{wordBegin, wordEnd, 0.f, 0};
            TextLine::measure(font, piece.substr(wordBegin, wordEnd - wordBegin), m_fontHeight, m_charOffset,
                              word.sum, word.count);
            if (!words.empty())
            {
                totalSum += blankSum;
                totalCount += blankCount;
            }
            totalSum += word.sum;
            totalCount += word.count;
            words.push_back(word);
            if (blank == std::string_view::npos)
            {
                break;
            }
            wordBegin = blank + 1;
        }

        // Most of the refill's work is avoided when the whole piece fits, and its bytes then go
        // into one line unchanged.
        if (lengthOf(totalSum, totalCount, m_charOffset) <= m_maxWidth)
        {
            addLine_(font, piece);
        }
        else
        {
            // Refill: a word goes on the current line unless the line with a blank and the word would be
            // longer than the maximum. The current line is always a run of the piece's own bytes.
            size_t lineBegin = words.front().begin;
            size_t lineEnd = words.front().end;
            float lineSum = words.front().sum;
            uint32_t lineCount = words.front().count;
            for (size_t index = 1; index != words.size(); ++index)
            {
                const Word& word = words[index];
                const float candidateSum = lineSum + blankSum + word.sum;
                const uint32_t candidateCount = lineCount + blankCount + word.count;
                // With a maximum of 100, a blank of 10, no character offset and words of 40, 50
                // and 30, the first two make exactly 100 and stay together; the third would make
                // 140 and starts a new line. The blank at the break goes to neither line. A word
                // is not split, so one longer than the maximum stands alone on an overlong line.
                if (lengthOf(candidateSum, candidateCount, m_charOffset) > m_maxWidth)
                {
                    addLine_(font, piece.substr(lineBegin, lineEnd - lineBegin));
                    lineBegin = word.begin;
                    lineEnd = word.end;
                    lineSum = word.sum;
                    lineCount = word.count;
                }
                else
                {
                    lineEnd = word.end;
                    lineSum = candidateSum;
                    lineCount = candidateCount;
                }
            }
            // The loop adds a line when the next one begins, so the last is still open here and
            // would be lost without this call.
            addLine_(font, piece.substr(lineBegin, lineEnd - lineBegin));
        }
        if (newline == std::string_view::npos)
        {
            break;
        }
        pieceBegin = newline + 1;
    }

    float width = 0.f;
    for (const TextLine& line : m_lines)
    {
        width = std::max(width, line.getLength());
        m_charCount += static_cast<int>(line.getCharsCount());
    }
    // The height takes the font height once per line and leaves the line offset out: three lines
    // of 20 give 60 whatever the offset.
    m_textSize = gx::vec2f(width, m_fontHeight * static_cast<float>(m_lines.size()));
    // `invalidateAll_` would mark the lines stale again, and every later measure or draw would
    // repeat the layout.
    invalidateVertices_();
    invalidateBoundingBox();
}

// Builds the local quads with the colours already in them. Both sets are made from the same lines
// with the same pen positions, which is what keeps the outline aligned with its letters.
void TextField::updateVertices_()
{
    if (m_invalidateTextLines)
    {
        updateTextLines_();
    }
    m_invalidateVertices = false;
    ColourValue colour = calcTotalColor();
    const ResourceFont* font = m_font.get();
    if (font != nullptr && !isOpaqueWhite(font->getColor()))
    {
        colour = colour * font->getColor();
    }
    ColourValue outline = m_outlineColor;
    // The outline fades with the text: an outline alpha of 0.5 under a text alpha of 0.5 gives
    // 0.25. The text colour already contains the font's colour at this point.
    outline.setA(m_outlineColor.getA() * colour.getA());
    if (m_outline && font != nullptr && font->getOutlineTexture() != nullptr)
    {
        updateVertexData_(outline, m_localOutline);
    }
    else
    {
        // Emptied so that quads from a time when the outline was on are not transformed again.
        m_localOutline.clear();
    }
    updateVertexData_(colour, m_localText);
}

void TextField::updateVertexData_(const ColourValue& colour, TVectorRenderVertex2D& vertices)
{
    vertices.clear();
    const ResourceFont* font = m_font.get();
    if (font == nullptr)
    {
        return;
    }
    const float step = m_fontHeight + m_lineOffset;
    gx::vec2f pen(0.f, 0.f);
    if (m_verticalAlign == VerticalCenter)
    {
        // Half the height of the block above the origin, counting one full step per line: three
        // lines with a step of 20 start at -30, -10 and 10.
        pen.y = -step * static_cast<float>(m_lines.size()) * 0.5f;
    }
    const uint32_t argb = colour.getAsARGB();
    const gx::vec4f& uv = font->getTextureUV();
    for (TextLine& line : m_lines)
    {
        const float length = line.getLength();
        switch (m_horizontalAlign)
        {
        case AlignCenter:
            pen.x = -length * 0.5f;
            break;
        case AlignLeft:
            pen.x = length;
            break;
        case AlignRight:
            pen.x = -length;
            break;
        default:
            pen.x = 0.f;
            break;
        }
        line.prepareRenderObject(pen, uv, argb, m_pixelsnap, vertices);
        pen.y += step;
    }
}

void TextField::updateVerticesWM_()
{
    // Both earlier flags are tested, since stale lines make the local vertices out of date as
    // well; `updateVertices_` then runs the layout itself when needed.
    if (m_invalidateVertices || m_invalidateTextLines)
    {
        updateVertices_();
    }
    m_invalidateVerticesWM = false;
    // A copy, so the rounding below moves the drawn text without touching the node's own matrix.
    gx::mat4f world = getWorldMatrix();
    if (m_pixelsnap)
    {
        // Rounds the translation to the nearest whole number, halves upward: 10.4 becomes 10 and
        // 10.5 becomes 11. Rotation and scale are left as they are.
        world.m[12] = std::floor(world.m[12] + 0.5f);
        world.m[13] = std::floor(world.m[13] + 0.5f);
    }
    const auto transform = [&world](const TVectorRenderVertex2D& local, TVectorRenderVertex2D& out)
    {
        out.resize(local.size());
        for (size_t index = 0; index != local.size(); ++index)
        {
            // Copies the colour and texture coordinates along; the position is then replaced by
            // the transformed one.
            out[index] = local[index];
            out[index].pos = gx::transformPoint(local[index].pos, world);
        }
    };
    transform(m_localOutline, m_worldOutline);
    transform(m_localText, m_worldText);
    const ResourceFont* font = m_font.get();
    const bool outline = m_outline && font != nullptr && font->getOutlineTexture() != nullptr;
    // The counts depend on the character limit and are taken here, not in the draw, so a change of
    // the limit has to mark this stage stale to be seen.
    m_drawOutline = outline ? drawnVertexCount_(m_worldOutline) : 0;
    m_drawText = drawnVertexCount_(m_worldText);
}

uint32_t TextField::drawnVertexCount_(const TVectorRenderVertex2D& vertices) const
{
    const auto size = static_cast<uint32_t>(vertices.size());
    // Any negative count draws everything (-1 is the documented one).
    if (m_maxCharCount < 0)
    {
        return size;
    }
    // A character takes four vertices: a limit of 3 draws 12 of 20, and a limit of 10 asks for 40
    // and gets the 20 there are. The product is formed in 64 bits because a limit above about 1.07
    // billion would wrap round in 32.
    const uint64_t wanted = static_cast<uint64_t>(m_maxCharCount) * 4u;
    return wanted < size ? static_cast<uint32_t>(wanted) : size;
}

void TextField::renderQuads_(RenderServiceInterface* render, const RenderCameraInterface* camera,
                             const RenderMaterial* material, const RenderTexturePtr& texture,
                             const TVectorRenderVertex2D& vertices, uint32_t count)
{
    // A multiple of four, so a long text is cut between quads and not through one; the last piece
    // takes what remains.
    constexpr uint32_t piece = MaxQuadsPerObject * 4;
    for (uint32_t first = 0; first < count; first += piece)
    {
        render->addRenderQuad(camera, material, &texture, 1, vertices.data() + first,
                              std::min(piece, count - first));
    }
}

void TextField::_render(const RenderCameraInterface* camera)
{
    const ResourceFont* font = m_font.get();
    if (font == nullptr)
    {
        return;
    }
    // One call is enough for any of the flags, since the world stage runs the stages before it.
    if (m_invalidateVerticesWM || m_invalidateVertices || m_invalidateTextLines)
    {
        updateVerticesWM_();
    }
    // Without a render service the field builds its arrays but draws nothing.
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        return;
    }
    // The counts were taken with the arrays; one render object each unless the text is long.
    constexpr uint32_t piece = MaxQuadsPerObject * 4;
    // The outline is handed over before the text, so the letters come after it in the render
    // service.
    if (m_drawOutline != 0)
    {
        if (m_drawOutline <= piece)
        {
            render->addRenderQuad(camera, m_renderMaterialOutline, &font->getOutlineTexture(), 1,
                                  m_worldOutline.data(), m_drawOutline);
        }
        else
        {
            renderQuads_(render, camera, m_renderMaterialOutline, font->getOutlineTexture(), m_worldOutline,
                         m_drawOutline);
        }
    }
    if (m_drawText != 0)
    {
        if (m_drawText <= piece)
        {
            render->addRenderQuad(camera, m_renderMaterialText, &font->getTexture(), 1, m_worldText.data(),
                                  m_drawText);
        }
        else
        {
            renderQuads_(render, camera, m_renderMaterialText, font->getTexture(), m_worldText, m_drawText);
        }
    }
}

void TextField::_invalidateColor()
{
    Node::_invalidateColor();
    // The colours are stored in the local vertices, so a new colour rebuilds these, while the line
    // layout is kept.
    invalidateVertices_();
}

bool TextField::_activate()
{
    if (!Node::_activate())
    {
        return false;
    }
    // Activation starts from scratch: the first draw afterwards lays out the lines and builds both
    // vertex stages again.
    invalidateAll_();
    return true;
}

void TextField::_deactivate()
{
    Node::_deactivate();
}

void TextField::_invalidateWorldMatrix()
{
    Node::_invalidateWorldMatrix();
    // Moving the node leaves its lines and local quads valid, so just the transform is repeated.
    m_invalidateVerticesWM = true;
}

void TextField::_updateBoundingBox(gx::box2f& boundingBox)
{
    Node::_updateBoundingBox(boundingBox);
}

// Acquires the font first and then what depends on it. Once the font has compiled, a failure
// further down has to release it before returning false, or the reference would stay taken by a
// field that is not compiled.
bool TextField::_compile()
{
    const char* name = getName().c_str();
    if (m_font.get() == nullptr)
    {
        auto* texts = getService<TextServiceInterface>(m_serviceProvider);
        auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
        ResourceReference* found = texts != nullptr && resources != nullptr
                                       ? resources->getResourceReference(texts->getDefaultResourceFontName())
                                       : nullptr;
        auto* font = dynamic_cast<ResourceFont*>(found);
        if (font == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("TextField::_compile '%s' resource is null", name);
            return false;
        }
        // The default font is held like one that was set, so later compiles find it here and do
        // not ask for the default again.
        m_font.set(font);
    }
    if (!m_font.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextField::_compile '%s' resource '%s' is not compile", name, m_font.get()->getName().c_str());
        return false;
    }
    const ResourceGlyph* glyph = m_font.get()->getResourceGlyph();
    if (glyph == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextField::_compile '%s':'%s' can't get resource glyph", name, m_font.get()->getName().c_str());
        m_font.release();
        return false;
    }
    // Every compile takes the height from the glyph and clears the line offset, so a caller who
    // wants other values must set them after compiling. The character offset is left alone.
    m_fontHeight = glyph->getFontHeight();
    m_lineOffset = 0.f;

    auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    const RenderMaterialGroup* material = nullptr;
    if (materials != nullptr)
    {
        material = materials->getMaterialGroup(consts != nullptr ? consts->c_BlendSprite
                                                                 : Helper::stringizeString(m_serviceProvider,
                                                                                           "BlendSprite"));
    }
    if (material == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("TextField::_compile '%s' material BlendSprite not found", name);
        m_font.release();
        return false;
    }
    m_materialText = material;
    m_materialOutline = material;
    // Index 0 is the entry a sprite uses when neither axis wraps. Text and outline share the
    // material and differ in the texture passed with the quads.
    m_renderMaterialText = material->getMaterial(0);
    m_renderMaterialOutline = material->getMaterial(0);

    // The lines may have been measured with another font or height, so none of the stages can be
    // reused.
    invalidateAll_();
    return true;
}

void TextField::_release()
{
    // Gives back the reference but leaves the font in the holder, so a later compile uses the same
    // font instead of the default one.
    m_font.release();
}
} // namespace Ostrel
