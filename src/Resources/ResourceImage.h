#pragma once

#include "Kernel/Core/ConstString.h"
#include "Codecs/ImageCodecInterface.h"
#include "Kernel/Values/Math.h"
#include "Services/RenderTextureInterface.h"
#include "Kernel/Files/StreamInterface.h"
#include "Resources/ResourceReference.h"

#include <typeinfo>

namespace Ostrel
{
// Base of the image resources: the texture that holds the picture while compiled, an optional separate
// alpha texture, the picture's sizes, the rectangles to sample and the sampling flags. Nodes read the
// compiled fields through the accessors.
class ResourceImage : public ResourceReference
{
public:
    ResourceImage() = default;

    const RenderTexturePtr& getTexture() const { return m_texture; }
    const RenderTexturePtr& getTextureAlpha() const { return m_textureAlpha; }
    const gx::vec2f& getMaxSize() const { return m_maxSize; }
    const gx::vec2f& getSize() const { return m_size; }
    const gx::vec4f& getUV() const { return m_uv; }
    const gx::vec4f& getUVImage() const { return m_uvImage; }
    const gx::vec4f& getUVTexture() const { return m_uvTexture; }
    const gx::vec4f& getUVAlpha() const { return m_uvAlpha; }
    bool isAlpha() const { return m_isAlpha; }
    bool isUVRotate() const { return m_isUVRotate; }
    bool isWrapU() const { return m_wrapU; }
    bool isWrapV() const { return m_wrapV; }

    // The resource as an image resource, or null when it is null or of another kind. The engine's own
    // image classes are told by the address of their exact type's type_info (unique in one program),
    // which is much cheaper than a dynamic_cast (that compares type names); any other class (one of a
    // plug-in, a later kind) takes the dynamic_cast.
    static ResourceImage* cast(ResourceReference* resource)
    {
        if (resource == nullptr)
        {
            return nullptr;
        }
        const std::type_info* type = &typeid(*resource);
        for (const std::type_info* known : s_imageTypes)
        {
            if (type == known)
            {
                return static_cast<ResourceImage*>(resource);
            }
        }
        return castOther_(resource);
    }

private:
    static const std::type_info* const s_imageTypes[5];
    static ResourceImage* castOther_(ResourceReference* resource);

protected:
    // Gives the textures back; sizes, rectangles and flags keep their values.
    void _release() override;

    // Loads the picture through the texture service (cached by path) and prepares the image from it.
    bool loadImageFrame_(const const_string& category, const const_string& filePath,
                         const const_string& codecType);
    // Takes the texture and derives sizes, rectangles and the alpha flag from it.
    bool prepareImageFrame_(const RenderTexturePtr& texture);
    // The codec type the codec service maps the file's extension to (empty without the service).
    const const_string& codecTypeOf_(const const_string& path) const;
    // The file is named (an empty path would find the pack's own folder) and is in the resource's pack.
    bool existPackFile_(const const_string& path) const;
    // An image decoder of the codec type on the stream, or null (logged).
    ImageDecoderInterfacePtr createImageDecoder_(const InputStreamInterfacePtr& stream,
                                                 const const_string& codecType);

    // The metadata values of a loader: the maximum size as loaded, kept apart from the derived one so
    // that every compile starts from it.
    void setLoadedMaxSize_(const gx::vec2f& maxSize)
    {
        m_maxSize = maxSize;
        m_maxSizeLoaded = maxSize;
    }

    ~ResourceImage() = default;

    RenderTexturePtr m_texture;
    RenderTexturePtr m_textureAlpha;
    gx::vec2f m_textureSize;
    gx::vec2f m_maxSize;
    gx::vec2f m_size;
    gx::vec4f m_uv;
    gx::vec4f m_uvImage;
    gx::vec4f m_uvTexture;
    gx::vec4f m_uvAlpha;
    bool m_isAlpha = false;
    bool m_isUVRotate = false;
    bool m_wrapU = false;
    bool m_wrapV = false;

private:
    // The unrotated maximum size: the loaded value, or the picture's size once taken from the first
    // texture when the loaded value is below 1 in either component.
    gx::vec2f m_maxSizeLoaded;
};
} // namespace Ostrel
