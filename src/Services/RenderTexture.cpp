/*
 * Ties a picture to the render image that holds it and forwards locks to that image. On
 * destruction the listener is told before the image is released, since it still reads the image's
 * size and format.
 */
#include "Services/RenderTexture.h"

#include "Services/RenderServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"

namespace Ostrel
{
void RenderTexture::initialize(ServiceProviderInterface* provider, const RenderImagePtr& image,
                               uint32_t width, uint32_t height, uint32_t channels, uint32_t id,
                               RenderTextureInterfaceListener* listener)
{
    m_serviceProvider = provider;
    m_image = image;
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_id = id;
    m_listener = listener;
    m_rect = Rect(0, 0, width, height);
    // The picture may be smaller than its image: a 100 x 60 picture in a 128 x 64 image has
    // different m_rect and m_hwRect.
    m_hwRect = Rect(0, 0, image->getHWWidth(), image->getHWHeight());
    m_uv = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_fileName = const_string::none();
}

void* RenderTexture::lock(int* pitch, const Rect& rect, bool readOnly)
{
    return m_image->lock(pitch, rect, readOnly);
}

void RenderTexture::unlock()
{
    m_image->unlock();
}

size_t RenderTexture::getMemoryUse() const
{
    auto* render = getService<RenderServiceInterface>(m_serviceProvider);
    // Without the render service the size counts as 0 bytes.
    if (render == nullptr)
    {
        return 0;
    }
    return render->getMemorySize(getHWWidth(), getHWHeight(), 1, getHWPixelFormat());
}

bool RenderTexture::_destroy()
{
    if (m_listener != nullptr)
    {
        m_listener->onRenderTextureRelease(this);
    }
    m_image.reset();
    m_fileName = const_string::none();
    return true;
}
} // namespace Ostrel
