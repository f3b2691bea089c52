#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Resources/ResourceReference.h"
#include "Services/RenderTextureInterface.h"

#include <cstdint>

namespace Ostrel
{
class Glyph;
class ResourceGlyph;

// A drawable bitmap font: the font image, an optional outline image drawn under the text, a colour, and
// the glyph resource whose metrics it lays text out with. Compiling loads both images and takes a
// reference on the glyph resource; releasing gives all three back. Glyph look-ups answer only while the
// font is compiled.
class ResourceFont final : public ResourceReference
{
public:
    ResourceFont() = default;

    // Null while not compiled.
    ResourceGlyph* getResourceGlyph() const { return m_glyph; }
    const RenderTexturePtr& getTexture() const { return m_texture; }
    // Null without an outline image, and while not compiled.
    const RenderTexturePtr& getOutlineTexture() const { return m_outlineTexture; }
    // The part of the image texture the picture covers.
    const gx::vec4f& getTextureUV() const { return m_textureUV; }
    const ColourValue& getColor() const { return m_color; }

    const const_string& getGlyphResourceName() const { return m_glyphName; }
    const const_string& getImagePath() const { return m_imagePath; }
    const const_string& getOutlineImagePath() const { return m_outlineImagePath; }

    // False (silently) while not compiled; otherwise the glyph resource's answer.
    bool hasGlyph(uint32_t code, const Glyph** glyph) const;
    // Null (silently) while not compiled; otherwise the glyph resource's answer.
    const Glyph* getGlyph(uint32_t code) const;

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    // A failure gives back at once what the compile took before it.
    bool _compile() override;
    void _release() override;

private:
    void releaseAll_();
    const const_string& codecTypeOf_(const const_string& path) const;

    const_string m_glyphName;
    ResourceGlyph* m_glyph = nullptr;
    const_string m_imagePath;
    const_string m_imageCodec;
    const_string m_outlineImagePath;
    const_string m_outlineImageCodec;
    gx::vec4f m_textureUV{0.f, 0.f, 1.f, 1.f};
    RenderTexturePtr m_texture;
    RenderTexturePtr m_outlineTexture;
    ColourValue m_color;
};
} // namespace Ostrel
