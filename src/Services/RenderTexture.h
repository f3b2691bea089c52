#pragma once

#include "Services/RenderTextureInterface.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// A texture of the texture service: the render image, the picture's size and channels, its rectangles and
// the file name it is cached under. When it dies it tells its listener first, then lets go of the image.
class RenderTexture final : public RenderTextureInterface
{
public:
    RenderTexture() = default;
    ~RenderTexture() = default;

    void initialize(ServiceProviderInterface* provider, const RenderImagePtr& image, uint32_t width,
                    uint32_t height, uint32_t channels, uint32_t id,
                    RenderTextureInterfaceListener* listener);

    const RenderImagePtr& getImage() const override { return m_image; }
    uint32_t getId() const override { return m_id; }
    const Rect& getRect() const override { return m_rect; }
    const Rect& getHWRect() const override { return m_hwRect; }
    const gx::vec4f& getUV() const override { return m_uv; }
    void setFileName(const const_string& fileName) override { m_fileName = fileName; }
    const const_string& getFileName() const override { return m_fileName; }
    uint32_t getWidth() const override { return m_width; }
    uint32_t getHeight() const override { return m_height; }
    uint32_t getChannels() const override { return m_channels; }
    void* lock(int* pitch, const Rect& rect, bool readOnly) override;
    void unlock() override;
    uint32_t getHWWidth() const override { return m_image->getHWWidth(); }
    uint32_t getHWHeight() const override { return m_image->getHWHeight(); }
    uint32_t getHWChannels() const override { return m_image->getHWChannels(); }
    PixelFormat getHWPixelFormat() const override { return m_image->getHWPixelFormat(); }
    size_t getMemoryUse() const override;

protected:
    bool _destroy() override;

private:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    RenderImagePtr m_image;
    RenderTextureInterfaceListener* m_listener = nullptr;
    const_string m_fileName;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_channels = 0;
    Rect m_rect;
    Rect m_hwRect;
    gx::vec4f m_uv{0.f, 0.f, 1.f, 1.f};
    uint32_t m_id = 0;
};
} // namespace Ostrel
