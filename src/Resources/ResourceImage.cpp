/*
 * Gives the image resources their common texture handling: fetching a picture, deriving sizes and
 * sampling rectangles from it, and letting it go. loadImageFrame_ gets a texture from the texture
 * service and passes it to prepareImageFrame_; a subclass that builds its own texture can call the
 * latter directly. The preparation combines the texture's measures with the image rectangle,
 * rotation flag and loaded maximum size, so those must be set before it runs.
 */
#include "Resources/ResourceImage.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"

#include <typeinfo>

#include <utility>

namespace Ostrel
{
// cast() does a plain static_cast for a type found here, so only classes derived from
// ResourceImage may be listed. A derived class left out still works through the slower
// dynamic_cast. The count is repeated in the header, and typeid needs the complete types, hence
// the includes.
const std::type_info* const ResourceImage::s_imageTypes[5] = {
    &typeid(ResourceImageDefault), &typeid(ResourceImageSolid), &typeid(ResourceImageSubstract),
    &typeid(ResourceImageCombineRGBAndAlpha), &typeid(ResourceImageMultiplyRGBAndAlpha)};

ResourceImage* ResourceImage::castOther_(ResourceReference* resource)
{
    return dynamic_cast<ResourceImage*>(resource);
}

// Each texture is checked by itself, so releasing twice or after a failed load does nothing.
void ResourceImage::_release()
{
    if (m_texture != nullptr)
    {
        LOGGER_INFO(m_serviceProvider)
        ("ResourceImage::_release %s release texture %s", getName().c_str(),
         m_texture->getFileName().c_str());
        m_texture = nullptr;
    }
    if (m_textureAlpha != nullptr)
    {
        LOGGER_INFO(m_serviceProvider)
        ("ResourceImage::_release %s release texture alpha %s", getName().c_str(),
         m_textureAlpha->getFileName().c_str());
        m_textureAlpha = nullptr;
    }
}

namespace
{
// A float size handed to the texture service: truncated toward zero, negative and huge values clamped.
uint32_t textureBound(float value)
{
    // Written as a negated comparison so that NaN also gives 0. A value of 300.7 becomes 300, and
    // infinity is caught by the upper bound.
    if (!(value > 0.f))
    {
        return 0;
    }
    if (value >= 65536.f)
    {
        return 65536;
    }
    return static_cast<uint32_t>(value);
}
} // namespace

bool ResourceImage::loadImageFrame_(const const_string& category, const const_string& filePath,
                                    const const_string& codecType)
{
    LOGGER_INFO(m_serviceProvider)
    ("ResourceImage::loadImageFrame_ %s load texture %s", getName().c_str(), filePath.c_str());
    RenderTexturePtr texture;
    // Without the service the texture stays null, so that case and a failed load report the same
    // error.
    if (auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider); textures != nullptr)
    {
        texture = textures->loadTexture(category, filePath, codecType, textureBound(m_textureSize.x),
                                        textureBound(m_textureSize.y));
    }
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceImage::loadImageFrame_: '%s' can't load image file '%s'", getName().c_str(),
         filePath.c_str());
        return false;
    }
    return prepareImageFrame_(texture);
}

// The texture must not be null, as it is read at once. The alpha flag is overwritten here, so a
// caller that wants another value sets it afterwards.
bool ResourceImage::prepareImageFrame_(const RenderTexturePtr& texture)
{
    const auto width = static_cast<float>(texture->getWidth());
    const auto height = static_cast<float>(texture->getHeight());
    const auto hwWidth = static_cast<float>(texture->getHWWidth());
    const auto hwHeight = static_cast<float>(texture->getHWHeight());
    const Rect& rect = texture->getRect();

    m_size = gx::vec2f(width, height);
    // Guards the divisions. A 100x50 picture at the origin of a 128x64 hardware texture gets the
    // rectangle 0, 0, 0.78125, 0.78125.
    if (hwWidth > 0.f && hwHeight > 0.f)
    {
        m_uvTexture =
            gx::vec4f(static_cast<float>(rect.left) / hwWidth, static_cast<float>(rect.top) / hwHeight,
                      static_cast<float>(rect.right) / hwWidth, static_cast<float>(rect.bottom) / hwHeight);
    }
    else
    {
        m_uvTexture = gx::vec4f();
    }
    // The maximum size is derived from the unrotated value each time, so a rotated image gives the same
    // sizes at every compile.
    if (m_maxSizeLoaded.x < 1.f || m_maxSizeLoaded.y < 1.f)
    {
        m_maxSizeLoaded = gx::vec2f(width, height);
    }
    m_maxSize = m_maxSizeLoaded;
    m_texture = texture;
    m_isAlpha = texture->getChannels() != 3;

    const gx::vec4f& uv = m_uvImage;
    // The image rectangle is in fractions of the picture: from 0.25 to 0.75 of a width of 200
    // gives 100.
    m_size = gx::vec2f((uv.z - uv.x) * width, (uv.w - uv.y) * height);
    // Only the derived sizes are swapped; the rectangles and m_maxSizeLoaded stay unrotated.
    if (m_isUVRotate)
    {
        std::swap(m_maxSize.x, m_maxSize.y);
        std::swap(m_size.x, m_size.y);
    }
    const gx::vec4f& t = m_uvTexture;
    // Maps the image rectangle into the texture rectangle. If the texture rectangle runs from 0 to
    // 0.78125, an image coordinate of 0.5 lands at 0.390625.
    m_uv = gx::vec4f(t.x + uv.x * (t.z - t.x), t.y + uv.y * (t.w - t.y), t.x + uv.z * (t.z - t.x),
                     t.y + uv.w * (t.w - t.y));
    return true;
}

ImageDecoderInterfacePtr ResourceImage::createImageDecoder_(const InputStreamInterfacePtr& stream,
                                                            const const_string& codecType)
{
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    // This function writes no message of its own, so callers check for null and report the file.
    if (codecs == nullptr || stream == nullptr)
    {
        return nullptr;
    }
    DecoderInterfacePtr decoder = codecs->createDecoder(codecType, stream);
    // A codec type of another kind (a sound, a hit mask) makes no image decoder.
    return ImageDecoderInterfacePtr(dynamic_cast<ImageDecoderInterface*>(decoder.get()));
}
const const_string& ResourceImage::codecTypeOf_(const const_string& path) const
{
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    return codecs != nullptr ? codecs->findCodecType(path) : const_string::none();
}

bool ResourceImage::existPackFile_(const const_string& path) const
{
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    // A missing file service counts as a missing file.
    return files != nullptr && !path.empty() && files->existFile(getCategory(), path, nullptr);
}

} // namespace Ostrel
