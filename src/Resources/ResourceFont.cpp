/*
 * Builds a font from its record in two stages. The load stores names, paths, codecs and the
 * colour; the compile then fetches the image texture, the optional outline texture and the glyph
 * resource, in that order. Each failing step logs, calls releaseAll_ and returns false, so a font
 * is held either completely or not at all. Glyph look-ups are passed on to the glyph resource
 * while it is held.
 */
#include "Resources/ResourceFont.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceGlyph.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"
#include "Services/RenderTextureServiceInterface.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceFont)

const const_string& ResourceFont::codecTypeOf_(const const_string& path) const
{
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    // Without a codec service the answer is the shared empty name, which is fit to be returned by
    // reference.
    return codecs != nullptr ? codecs->findCodecType(path) : const_string::none();
}

bool ResourceFont::hasGlyph(uint32_t code, const Glyph** glyph) const
{
    return m_glyph != nullptr && m_glyph->hasGlyph(code, glyph);
}

const Glyph* ResourceFont::getGlyph(uint32_t code) const
{
    return m_glyph != nullptr ? m_glyph->getGlyph(code) : nullptr;
}

bool ResourceFont::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceFont>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_glyphName = record->get_GlyphResource();
    m_imagePath = record->get_ImagePath();
    // A codec named in the record wins; otherwise it is found from the image path, which therefore
    // has to be stored first.
    m_imageCodec = record->has_ImageCodecType() ? record->get_ImageCodecType() : codecTypeOf_(m_imagePath);
    // Both outline fields are reset first, so loading a record without an outline leaves none from
    // an earlier load. The compile takes an empty path to mean no outline.
    m_outlineImagePath = const_string::none();
    m_outlineImageCodec = const_string::none();
    if (record->has_OutlineImagePath())
    {
        m_outlineImagePath = record->get_OutlineImagePath();
        m_outlineImageCodec = record->has_OutlineImageCodecType() ? record->get_OutlineImageCodecType()
                                                                  : codecTypeOf_(m_outlineImagePath);
    }
    // Without a colour in the record, the font keeps the colour it has.
    if (record->has_Color())
    {
        m_color = record->get_Color();
    }
    return true;
}

void ResourceFont::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceFont::_compile()
{
    const char* name = getName().c_str();
    auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider);
    if (textures != nullptr)
    {
        m_texture = textures->loadTexture(getCategory(), m_imagePath, m_imageCodec, 0, 0);
    }
    // Covers both a missing texture service and a failed load.
    if (m_texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceFont::_compile '%s' invalid loading font image '%s'", name, m_imagePath.c_str());
        releaseAll_();
        return false;
    }
    const float hwWidth = static_cast<float>(m_texture->getHWWidth());
    const float hwHeight = static_cast<float>(m_texture->getHWHeight());
    // The hardware texture can be larger than the picture, so the right and bottom edges are
    // fractions of it: a 200 x 100 picture in a 256 x 128 texture gives 0.78125 for both. A
    // hardware size of 0 gives 0 instead of a division by zero.
    m_textureUV = gx::vec4f(0.f, 0.f, hwWidth > 0.f ? static_cast<float>(m_texture->getWidth()) / hwWidth : 0.f,
                            hwHeight > 0.f ? static_cast<float>(m_texture->getHeight()) / hwHeight : 0.f);
    if (!m_outlineImagePath.empty())
    {
        // The service needs no second null test: m_texture is null when a compile starts, so
        // getting past the check above means the service was there.
        m_outlineTexture = textures->loadTexture(getCategory(), m_outlineImagePath, m_outlineImageCodec, 0, 0);
        if (m_outlineTexture == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceFont::_compile '%s' can't loaded outline image file '%s'", name,
             m_outlineImagePath.c_str());
            releaseAll_();
            return false;
        }
    }
    if (m_glyphName.empty())
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceFont::_compile '%s' can't setup resource glyph", name);
        releaseAll_();
        return false;
    }
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    ResourceReference* resource = resources != nullptr ? resources->getResource(m_glyphName) : nullptr;
    // The cast gives null both for a missing resource and for one of another kind; the plain
    // pointer is kept to tell them apart.
    m_glyph = dynamic_cast<ResourceGlyph*>(resource);
    if (m_glyph == nullptr)
    {
        // A resource of another kind gives its reference back.
        if (resource != nullptr)
        {
            resource->decrementReference();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceFont::_compile '%s' can't get resource glyph '%s'", name, m_glyphName.c_str());
        releaseAll_();
        return false;
    }
    // The glyph for 'A' (code 65) is required of every font, so a glyph resource that loaded empty
    // makes the compile fail here. The look-up logs its own line before the one below.
    if (m_glyph->getGlyph('A') == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceFont::_compile: '%s' can't get from glyph '%s' - 'A'", name, m_glyphName.c_str());
        // The glyph resource is already held in m_glyph at this point, so its reference goes back
        // here too.
        releaseAll_();
        return false;
    }
    return true;
}

void ResourceFont::_release()
{
    releaseAll_();
}

void ResourceFont::releaseAll_()
{
    // Works from any partly compiled state: clearing an empty texture pointer does nothing, and
    // the glyph is released only when held.
    m_texture = nullptr;
    m_outlineTexture = nullptr;
    if (m_glyph != nullptr)
    {
        ResourceGlyph* glyph = m_glyph;
        // The member is cleared before the reference is given back, so look-ups already answer as
        // uncompiled by then and a second call does not decrement again.
        m_glyph = nullptr;
        glyph->decrementReference();
    }
}
} // namespace Ostrel
