// The Direct3D 9 render back-end: texture formats, images and render targets.

#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/DX9RenderSystem/DX9RenderSystemInternal.h"

namespace Ostrel
{
// Creates textures and render targets and switches the device between targets. A create call
// settles the pixel format with choosePixelFormat_, translates it here (an unlisted format becomes
// D3DFMT_UNKNOWN), has d3dCreateTexture_ make the texture and wraps it in an object from a
// factory, which then owns it. Creation failures are logged and give a null image. setRenderTarget
// accepts the images of createRenderTargetImage, or null for the screen, and keeps the current one
// in m_currentRenderTarget.
D3DFORMAT DX9RenderSystem::toD3DFormat(PixelFormat format)
{
    switch (format)
    {
    case PF_L8:
        return D3DFMT_L8;
    case PF_A8:
        return D3DFMT_A8;
    case PF_A4L4:
        return D3DFMT_A4L4;
    case PF_A8L8:
        return D3DFMT_A8L8;
    case PF_R5G6B5:
        return D3DFMT_R5G6B5;
    case PF_A4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case PF_A1R5G5B5:
        return D3DFMT_A1R5G5B5;
    case PF_R8G8B8:
        return D3DFMT_R8G8B8;
    case PF_A8R8G8B8:
        return D3DFMT_A8R8G8B8;
    case PF_DXT1:
        return D3DFMT_DXT1;
    case PF_DXT2:
        return D3DFMT_DXT2;
    case PF_DXT3:
        return D3DFMT_DXT3;
    case PF_DXT4:
        return D3DFMT_DXT4;
    case PF_DXT5:
        return D3DFMT_DXT5;
    case PF_X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case PF_R3G3B2:
        return D3DFMT_R3G3B2;
    case PF_G16R16:
        return D3DFMT_G16R16;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// --- images ----------------------------------------------------------------------------------------------

PixelFormat DX9RenderSystem::choosePixelFormat_(uint32_t& channels, PixelFormat format) const
{
    // An explicit format wins and leaves channels as the caller gave it, even if the two do not
    // agree.
    if (format != PF_UNKNOWN)
    {
        return format;
    }
    switch (channels)
    {
    case 1:
        return PF_A8;
    case 3:
        // A device without 24-bit textures gets 32-bit pixels with an unused byte. channels is a
        // reference and is raised from 3 to 4 with it, so that the image reports the layout it
        // really has.
        if (m_supportR8G8B8)
        {
            return PF_R8G8B8;
        }
        channels = 4;
        return PF_X8R8G8B8;
    case 4:
        return PF_A8R8G8B8;
    default:
        return PF_UNKNOWN;
    }
}

// Without a device the result is a failure code, so callers need just their FAILED branch and
// never see a texture.
HRESULT DX9RenderSystem::d3dCreateTexture_(uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
                                           PixelFormat format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::d3dCreateTexture_ device not created");
        return D3DERR_INVALIDCALL;
    }
    return m_pD3DDevice->CreateTexture(width, height, levels, usage, toD3DFormat(format), pool, texture,
                                       nullptr);
}

// Makes a single level without mipmaps. The managed pool lets Direct3D restore the contents after
// a device reset. channels is passed on after choosePixelFormat_ may have changed it: 3 can arrive
// in makeImage_ as 4.
RenderImagePtr DX9RenderSystem::createImage(uint32_t width, uint32_t height, uint32_t channels,
                                            PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = d3dCreateTexture_(width, height, 1, 0, chosen, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createImage: can't create texture %dx%d %d (hr:%d)", static_cast<int>(width),
         static_cast<int>(height), static_cast<int>(chosen), static_cast<int>(hr));
        return nullptr;
    }
    return makeImage_(texture, channels, chosen, "createImage");
}

// Asks for the same levels, usage and pool as createImage, so the two kinds of image behave alike.
RenderImagePtr DX9RenderSystem::createDynamicImage(uint32_t width, uint32_t height, uint32_t channels,
                                                   PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = d3dCreateTexture_(width, height, 1, 0, chosen, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createDynamicImage: can't create texture %dx%d %d (hr:%p)", static_cast<int>(width),
         static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        return nullptr;
    }
    return makeImage_(texture, channels, chosen, "createDynamicImage");
}

// Takes over the caller's reference to texture, which the image releases later, so the caller must
// not release it. The size is read back from level 0 instead of being taken from the request. The
// factory must produce DX9Texture objects, as the cast is unchecked.
RenderImagePtr DX9RenderSystem::makeImage_(IDirect3DTexture9* texture, uint32_t channels, PixelFormat format,
                                           const char* operation)
{
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    auto* image = static_cast<DX9Texture*>(m_factoryDX9Texture.createObject());
    image->initialize(texture, desc.Width, desc.Height, channels, format);
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem.%s: texture created %dx%d %d:%d", operation, static_cast<int>(desc.Width),
     static_cast<int>(desc.Height), static_cast<int>(desc.Format), static_cast<int>(channels));
    return RenderImagePtr(image);
}

RenderImagePtr DX9RenderSystem::createRenderTargetImage(uint32_t width, uint32_t height, uint32_t channels,
                                                        PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    // Direct3D allows render-target usage only in the default pool. Such a texture is not restored
    // by the runtime and has to be released before the device can be reset.
    HRESULT hr =
        d3dCreateTexture_(width, height, 1, D3DUSAGE_RENDERTARGET, chosen, D3DPOOL_DEFAULT, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createRenderTargetImage: can't  create render texture %dx%d %d (hr:%p)",
         static_cast<int>(width), static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        return nullptr;
    }
    // GetSurfaceLevel adds a reference of its own, which setSurface hands to the image alongside
    // the one to the texture.
    IDirect3DSurface9* surface = nullptr;
    hr = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createRenderTargetImage: can't get surface level %dx%d %d (hr:%p)",
         static_cast<int>(width), static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        // No image owns the texture yet, so it has to be released here.
        texture->Release();
        return nullptr;
    }
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    auto* image = static_cast<DX9RenderTexture*>(m_factoryDX9RenderTexture.createObject());
    image->initialize(texture, desc.Width, desc.Height, channels, chosen);
    image->setSurface(surface);
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem.createRenderTargetImage: texture created %dx%d %d", static_cast<int>(desc.Width),
     static_cast<int>(desc.Height), static_cast<int>(desc.Format));
    return RenderImagePtr(image);
}

// Returns false if the target cannot be used, and the previous one then stays current. Asking for
// the current target again skips the device call but can still clear it.
bool DX9RenderSystem::setRenderTarget(const RenderImagePtr& target, bool clear)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderTarget device not created");
        return false;
    }
    // Only an image made by createRenderTargetImage has a surface to draw into.
    auto* renderTexture = dynamic_cast<DX9RenderTexture*>(target.get());
    if (target != nullptr && renderTexture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderTarget image is not a render target");
        return false;
    }
    if (renderTexture != m_currentRenderTarget.get())
    {
        if (renderTexture == nullptr && m_currentRenderTarget == nullptr)
        {
            return true;
        }
        IDirect3DSurface9* surface =
            renderTexture != nullptr ? renderTexture->getDXSurfaceInterface() : m_screenSurface;
        HRESULT hr = m_pD3DDevice->SetRenderTarget(0, surface);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Gfx_BeginScene: Can't set render target %ld", static_cast<long>(hr));
            return false;
        }
        // Updated only after the device has accepted the surface, so the member keeps matching
        // what is bound.
        m_currentRenderTarget = renderTexture;
    }
    // Runs after the switch, so the clear hits the new target. The flag is then dropped, and later
    // binds keep what was drawn. this-> is needed because the parameter clear hides the method.
    if (renderTexture != nullptr && renderTexture->isDirty() && clear)
    {
        this->clear(0);
        renderTexture->setDirty(false);
    }
    return true;
}
} // namespace Ostrel
