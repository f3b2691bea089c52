/*
 * Builds an image from two files that stay two textures: colour in m_texture, alpha in
 * m_textureAlpha. _loader copies paths, codecs and rectangles from the record, and _compile then
 * loads the colour file followed by the alpha file. It succeeds only when both are there, so a
 * compiled resource has the pair.
 */
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
// Tests only that both files exist. Unlike ResourceImageDefault::_isValid it creates no decoder,
// so a file that is present but unreadable passes here and fails in _compile.
bool ResourceImageMultiplyRGBAndAlpha::_isValid()
{
    return existPackFile_(m_fileRGBPath) && existPackFile_(m_fileAlphaPath);
}

bool ResourceImageMultiplyRGBAndAlpha::_loader(const Varnex::Metadata* meta)
{
    const auto* record =
        checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageMultiplyRGBAndAlpha>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_uvAlpha = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_textureSize = gx::vec2f();
    setLoadedMaxSize_(gx::vec2f());
    m_size = gx::vec2f();
    m_isAlpha = true;
    m_wrapU = false;
    m_wrapV = false;

    if (record->has_WrapU())
    {
        m_wrapU = record->get_WrapU();
    }
    if (record->has_WrapV())
    {
        m_wrapV = record->get_WrapV();
    }
    // Paths and codecs are not reset above: a field the record omits keeps its present value,
    // which is empty on a new object. An empty codec is allowed, since _compile derives it from
    // the path.
    if (record->has_RGBFilePath())
    {
        m_fileRGBPath = record->get_RGBFilePath();
    }
    if (record->has_RGBCodecType())
    {
        m_codecRGBType = record->get_RGBCodecType();
    }
    if (record->has_UV())
    {
        m_uvImage = record->get_UV();
    }
    if (record->has_AlphaFilePath())
    {
        m_fileAlphaPath = record->get_AlphaFilePath();
    }
    if (record->has_AlphaCodecType())
    {
        m_codecAlphaType = record->get_AlphaCodecType();
    }
    if (record->has_AlphaUV())
    {
        m_uvAlpha = record->get_AlphaUV();
    }
    return true;
}

void ResourceImageMultiplyRGBAndAlpha::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceImageMultiplyRGBAndAlpha::_compile()
{
    if (m_codecRGBType.empty())
    {
        m_codecRGBType = codecTypeOf_(m_fileRGBPath);
    }
    if (!loadImageFrame_(getCategory(), m_fileRGBPath, m_codecRGBType))
    {
        return false;
    }
    // Set after the colour frame has loaded, so that the flag holds whatever the load made of it:
    // the transparency comes from the second file.
    m_isAlpha = true;
    if (m_codecAlphaType.empty())
    {
        m_codecAlphaType = codecTypeOf_(m_fileAlphaPath);
    }
    RenderTexturePtr alpha;
    if (auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider); textures != nullptr)
    {
        alpha = textures->loadTexture(getCategory(), m_fileAlphaPath, m_codecAlphaType, 0, 0);
    }
    // Null stands for a missing texture service as well as a failed load; both end the compile.
    if (alpha == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceImageMultiplyRGBAndAlpha::_compile: '%s' can't load alpha image file '%s'",
         getName().c_str(), m_fileAlphaPath.c_str());
        // The resource stays uncompiled: it holds no texture.
        m_texture = nullptr;
        return false;
    }
    // Assigned last, so a failed compile never stores a new alpha texture.
    m_textureAlpha = alpha;
    return true;
}
} // namespace Ostrel
