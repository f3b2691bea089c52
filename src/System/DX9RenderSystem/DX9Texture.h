#pragma once

#include "System/RenderSystemInterface.h"
#include "Shims/D3D9/d3d9.h"

namespace Ostrel
{
// A texture of the device: the Direct3D texture (released with the image), its level-0 size as the device
// made it, channels and pixel format.
class DX9Texture : public RenderImageInterface
{
public:
    DX9Texture() = default;
    ~DX9Texture();

    void initialize(IDirect3DTexture9* texture, uint32_t hwWidth, uint32_t hwHeight, uint32_t channels,
                    PixelFormat format);

    uint32_t getHWWidth() const override { return m_hwWidth; }
    uint32_t getHWHeight() const override { return m_hwHeight; }
    uint32_t getHWChannels() const override { return m_channels; }
    PixelFormat getHWPixelFormat() const override { return m_format; }
    void* lock(int* pitch, const Rect& rect, bool readOnly) override;
    void unlock() override;

    IDirect3DTexture9* getDXTextureInterface() const { return m_texture; }

protected:
    bool _destroy() override;
    void releaseTexture_();

    IDirect3DTexture9* m_texture = nullptr;
    uint32_t m_hwWidth = 0;
    uint32_t m_hwHeight = 0;
    uint32_t m_channels = 0;
    PixelFormat m_format = PF_UNKNOWN;
};

// A render-target texture: its level-0 surface (released before the texture) and whether it still
// needs its first clear.
class DX9RenderTexture final : public DX9Texture
{
public:
    DX9RenderTexture() = default;
    ~DX9RenderTexture();

    void setSurface(IDirect3DSurface9* surface) { m_surface = surface; }
    IDirect3DSurface9* getDXSurfaceInterface() const { return m_surface; }
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

protected:
    bool _destroy() override;

private:
    IDirect3DSurface9* m_surface = nullptr;
    bool m_dirty = true;
};
} // namespace Ostrel
