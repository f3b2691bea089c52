/*
 * Holds the reference to a Direct3D texture, and for render targets one to its surface, and gives
 * the CPU access to level 0. Both _destroy and the destructors release; pointers are nulled
 * afterwards, so the second of them does nothing.
 */
#include "System/DX9RenderSystem/DX9Texture.h"

namespace Ostrel
{
DX9Texture::~DX9Texture()
{
    releaseTexture_();
}

void DX9Texture::initialize(IDirect3DTexture9* texture, uint32_t hwWidth, uint32_t hwHeight,
                            uint32_t channels, PixelFormat format)
{
    m_texture = texture;
    m_hwWidth = hwWidth;
    m_hwHeight = hwHeight;
    m_channels = channels;
    m_format = format;
}

void DX9Texture::releaseTexture_()
{
    if (m_texture != nullptr)
    {
        m_texture->Release();
        m_texture = nullptr;
    }
}

bool DX9Texture::_destroy()
{
    releaseTexture_();
    return true;
}

// Returns the address of the rectangle's first pixel, with pitch as the bytes from one row to the
// next. On failure it returns null and leaves pitch unchanged; a successful lock needs a matching
// unlock.
void* DX9Texture::lock(int* pitch, const Rect& rect, bool readOnly)
{
    if (m_texture == nullptr || pitch == nullptr)
    {
        return nullptr;
    }
    RECT area{static_cast<LONG>(rect.left), static_cast<LONG>(rect.top), static_cast<LONG>(rect.right),
              static_cast<LONG>(rect.bottom)};
    D3DLOCKED_RECT locked{};
    if (FAILED(m_texture->LockRect(0, &locked, &area, readOnly ? D3DLOCK_READONLY : 0)))
    {
        return nullptr;
    }
    *pitch = locked.Pitch;
    return locked.pBits;
}

void DX9Texture::unlock()
{
    if (m_texture != nullptr)
    {
        m_texture->UnlockRect(0);
    }
}

DX9RenderTexture::~DX9RenderTexture()
{
    if (m_surface != nullptr)
    {
        m_surface->Release();
        m_surface = nullptr;
    }
}

bool DX9RenderTexture::_destroy()
{
    if (m_surface != nullptr)
    {
        m_surface->Release();
        m_surface = nullptr;
    }
    return DX9Texture::_destroy();
}
} // namespace Ostrel
