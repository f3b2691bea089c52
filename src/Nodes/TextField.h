#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Nodes/Node.h"
#include "Nodes/ResourceHolder.h"
#include "Nodes/TextLine.h"
#include "Nodes/VectorVertices.h"
#include "Resources/ResourceFont.h"

#include <cstdint>
#include <string>

namespace Ostrel
{
struct RenderMaterial;
struct RenderMaterialGroup;
class RenderServiceInterface;

// The node that draws text with a bitmap font: UTF-8 text set directly or taken from the text service by
// key, laid out into lines (split at newlines, wrapped at blanks beyond the maximum width), turned into
// one glyph quad per character and handed to the render service, the outline quads first. Layout and
// vertices are rebuilt lazily behind three dirty flags: the lines, the local vertices and the world
// vertices.
class TextField : public Node
{
public:
    enum HorizontalAlign : int
    {
        AlignNone = 0,
        AlignCenter = 1,
        AlignLeft = 2,
        AlignRight = 3,
    };
    enum VerticalAlign : int
    {
        VerticalNone = 0,
        VerticalCenter = 1,
    };

    // Quads per render object: the render service refuses 8000 vertices or more in one object, so
    // longer texts go to it in pieces.
    static constexpr uint32_t MaxQuadsPerObject = 1999;

    TextField();

    // A different font replaces the held one (its reference dropped) and recompiles a compiled node.
    void setResourceFont(ResourceFont* font);
    ResourceFont* getResourceFont() const { return m_font.get(); }

    // A new text marks everything dirty; an unchanged one changes nothing.
    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }

    void setFontHeight(float height);
    float getFontHeight() const { return m_fontHeight; }
    void setLineOffset(float offset);
    float getLineOffset() const { return m_lineOffset; }
    void setCharOffset(float offset);
    float getCharOffset() const { return m_charOffset; }
    void setMaxLen(float length);
    float getMaxLen() const { return m_maxWidth; }

    void setOutlineColor(const ColourValue& colour);
    const ColourValue& getOutlineColor() const { return m_outlineColor; }
    void enableOutline(bool value);
    bool isOutline() const { return m_outline; }

    void setNoneAlign() { setHorizontalAlign_(AlignNone); }
    void setCenterAlign() { setHorizontalAlign_(AlignCenter); }
    void setLeftAlign() { setHorizontalAlign_(AlignLeft); }
    void setRightAlign() { setHorizontalAlign_(AlignRight); }
    bool isNoneAlign() const { return m_horizontalAlign == AlignNone; }
    bool isCenterAlign() const { return m_horizontalAlign == AlignCenter; }
    bool isLeftAlign() const { return m_horizontalAlign == AlignLeft; }
    bool isRightAlign() const { return m_horizontalAlign == AlignRight; }
    void setVerticalNoneAlign() { setVerticalAlign_(VerticalNone); }
    void setVerticalCenterAlign() { setVerticalAlign_(VerticalCenter); }
    bool isVerticalNoneAlign() const { return m_verticalAlign == VerticalNone; }
    bool isVerticalCenterAlign() const { return m_verticalAlign == VerticalCenter; }

    void setPixelsnap(bool value);
    bool getPixelsnap() const { return m_pixelsnap; }
    // How many characters are drawn; -1 (or any negative count) for all.
    void setMaxCharCount(int count);
    int getMaxCharCount() const { return m_maxCharCount; }

    // The text, font and offsets of the text service's entry for the key (see the source for the rules).
    void setTextByKey(const const_string& key);
    // As setTextByKey, then the text becomes the format fed with the entry's text and the value. A format
    // that does not take exactly these two arguments, or asks a width, precision or argument number above
    // MaxFormatNumber, is refused with a line and false, the reason (Boost.Format's own text) in `error` when given (the script
    // binding raises it as the calling script's error); what was taken before stays.
    bool setTextByKeyFormat(const const_string& key, const std::string& format, unsigned int value,
                            std::string* error = nullptr);
    static constexpr unsigned MaxFormatNumber = 9999;
    const const_string& getTextKey() const { return m_key; }
    // The text of the entry for the stored key (the service's empty entry, logged, for an unknown key).
    std::string getDefaultText() const;

    // (widest line, font height x lines), laid out first when needed; the stored size, logged, while not
    // compiled.
    gx::vec2f getTextSize();
    // The number of glyph quads, laid out first when needed; 0, logged, while not compiled.
    int getCharCount();

    const TVectorTextLine& getLines() const { return m_lines; }
    // The vertex arrays as last built (local arrays in the node's space, world arrays transformed).
    const TVectorRenderVertex2D& getLocalVertices() const { return m_localText; }
    const TVectorRenderVertex2D& getLocalOutlineVertices() const { return m_localOutline; }
    const TVectorRenderVertex2D& getWorldVertices() const { return m_worldText; }
    const TVectorRenderVertex2D& getWorldOutlineVertices() const { return m_worldOutline; }

    // The three dirty flags.
    bool isInvalidateTextLines() const { return m_invalidateTextLines; }
    bool isInvalidateLocalVertices() const { return m_invalidateVertices; }
    bool isInvalidateWorldVertices() const { return m_invalidateVerticesWM; }

protected:
    void _invalidateColor() override;
    bool _activate() override;
    void _deactivate() override;
    void _invalidateWorldMatrix() override;
    void _updateBoundingBox(gx::box2f& boundingBox) override;
    void _render(const RenderCameraInterface* camera) override;
    bool _compile() override;
    void _release() override;

private:
    void setHorizontalAlign_(int align);
    void setVerticalAlign_(int align);
    // Steps 1 to 4 of both key setters.
    void takeTextEntry_(const const_string& key, const std::string** text);
    void invalidateAll_();
    void invalidateVertices_();
    void updateTextLines_();
    void addLine_(const ResourceFont* font, std::string_view text);
    void updateVertices_();
    void updateVertexData_(const ColourValue& colour, TVectorRenderVertex2D& vertices);
    void updateVerticesWM_();
    // The first `count` vertices of the array, in render objects below the render service's limit.
    void renderQuads_(RenderServiceInterface* render, const RenderCameraInterface* camera,
                      const RenderMaterial* material, const RenderTexturePtr& texture,
                      const TVectorRenderVertex2D& vertices, uint32_t count);
    // The vertex count the maximum character count allows of an array.
    uint32_t drawnVertexCount_(const TVectorRenderVertex2D& vertices) const;

    ResourceHolder<ResourceFont> m_font;
    const_string m_key;
    ColourValue m_outlineColor;
    std::string m_text;
    float m_fontHeight = 0.f;
    int m_horizontalAlign = AlignNone;
    int m_verticalAlign = VerticalNone;
    float m_maxWidth = 2048.f;
    float m_charOffset = 0.f;
    int m_maxCharCount = -1;
    int m_charCount = 0;
    gx::vec2f m_textSize;
    bool m_outline = true;
    bool m_pixelsnap = true;
    float m_lineOffset = 0.f;
    TVectorTextLine m_lines;
    const RenderMaterialGroup* m_materialText = nullptr;
    const RenderMaterialGroup* m_materialOutline = nullptr;
    // Taken at compile for the draw of every frame: the first material of both groups.
    const RenderMaterial* m_renderMaterialText = nullptr;
    const RenderMaterial* m_renderMaterialOutline = nullptr;
    TVectorRenderVertex2D m_localText;
    TVectorRenderVertex2D m_localOutline;
    TVectorRenderVertex2D m_worldText;
    TVectorRenderVertex2D m_worldOutline;
    // The vertices of each world array drawn (the maximum character count applied; 0 for no outline).
    uint32_t m_drawText = 0;
    uint32_t m_drawOutline = 0;
    bool m_invalidateVertices = true;
    bool m_invalidateVerticesWM = true;
    bool m_invalidateTextLines = true;
};
} // namespace Ostrel
