// The Direct3D 9 render back-end: the frame (begin and end of a scene, presenting, clearing, the viewport)
// and screenshots read back from the back buffer.

#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/DX9RenderSystem/DX9RenderSystemInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ostrel
{
// --- frame -----------------------------------------------------------------------------------------------

bool DX9RenderSystem::beginScene()
{
    // A false return means no scene was opened, so the caller should skip drawing and endScene for
    // this frame.
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::beginScene device not created");
        return false;
    }
    // The device is asked for its state first because a lost device has to be reset before it can
    // draw again.
    HRESULT hr = m_pD3DDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET)
    {
        LOGGER_WARNING(m_serviceProvider)("DX9RenderSystem::beginScene: D3DERR_DEVICENOTRESET");
        // A successful reset falls through and the frame goes on as usual.
        if (!resetDevice_())
        {
            // The pause keeps a caller that retries every frame from spinning at full speed while
            // the reset keeps failing.
            sleepMilliseconds(50);
            return false;
        }
    }
    else if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::beginScene: invalid TestCooperativeLevel %d", static_cast<int>(hr));
        // Mostly the device is lost and can't be reset yet. Default-pool resources must be
        // released before a reset can succeed, so they are given up now and a later call tries
        // again.
        if (!releaseResources_())
        {
            LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ release resources");
        }
        return false;
    }

    float width = static_cast<float>(m_windowResolution.getWidth());
    float height = static_cast<float>(m_windowResolution.getHeight());
    // The tolerance absorbs float rounding, so a viewport that covers the whole window skips the
    // extra clear.
    if (std::fabs(m_viewport.begin.x) >= 0.00001f || std::fabs(m_viewport.begin.y) >= 0.00001f ||
        std::fabs(m_viewport.end.x - width) >= 0.00001f || std::fabs(m_viewport.end.y - height) >= 0.00001f)
    {
        // The borders outside a smaller viewport are black.
        Viewport current = m_viewport;
        // Direct3D limits Clear to the current viewport, so it is widened to the window first.
        // setViewport overwrites m_viewport, which is why the copy above is needed to put the old
        // one back.
        setViewport(Viewport(0.f, 0.f, width, height));
        clear(0);
        setViewport(current);
    }

    if (FAILED(m_pD3DDevice->BeginScene()))
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::beginScene: invalid d3d begin scene");
        return false;
    }
    return true;
}

void DX9RenderSystem::endScene()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::endScene device not created");
        return;
    }
    HRESULT hr = m_pD3DDevice->EndScene();
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: DX9RenderSystem failed to EndScene (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::swapBuffers()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::swapBuffers device not created");
        return;
    }
    // Presenting is pointless on a device that is lost or awaits a reset. The frame is dropped
    // silently, and beginScene deals with recovery.
    HRESULT cooperation = m_pD3DDevice->TestCooperativeLevel();
    if (cooperation == D3DERR_DEVICELOST || cooperation == D3DERR_DEVICENOTRESET)
    {
        return;
    }
    HRESULT hr = m_pD3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // The device can also be lost between the check and Present. Releasing the resources prepares
    // the reset that beginScene attempts once the device allows it.
    if (hr == D3DERR_DEVICELOST)
    {
        releaseResources_();
    }
    else if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: D3D8 failed to swap buffers");
    }
}

void DX9RenderSystem::clear(uint32_t colour)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::clear_ device not created");
        return;
    }
    // Clears colour only, so the depth and stencil arguments have no effect. With no rectangles
    // given, the area is the current viewport.
    HRESULT hr = m_pD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.f, 0);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::clear failed to Clear (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::clearFrameBuffer(uint32_t types, uint32_t colour, float depth, uint32_t stencil)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::clearFrameBuffer device not created");
        return;
    }
    // The mask keeps the three Direct3D clear bits, target 1, depth 2 and stencil 4, and drops the
    // rest, which would make the call fail. The stencil value is cut to its low 16 bits.
    HRESULT hr = m_pD3DDevice->Clear(0, nullptr, types & 7, colour, depth, stencil & 0xFFFF);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to clearFrameBuffer (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::setViewport(const Viewport& viewport)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setViewport device not created");
        return;
    }
    // The request is stored as given, before rounding and clipping, even if it is rejected below.
    // beginScene compares and restores this value, so it is not necessarily what the device uses.
    m_viewport = viewport;
    // Adding a half and taking the floor rounds to the nearest pixel, halves upwards: 10.5 becomes
    // 11 and -0.5 becomes 0.
    const float corners[] = {std::floor(viewport.begin.x + 0.5f), std::floor(viewport.begin.y + 0.5f),
                             std::floor(viewport.getWidth() + 0.5f), std::floor(viewport.getHeight() + 0.5f)};
    // Starts with zero position and size, so the early exit and the last branch can hand it over
    // unchanged as the empty viewport.
    D3DVIEWPORT9 vp{};
    vp.MinZ = -1000.f;
    vp.MaxZ = 1000.f;
    // Whole pixels only, and few enough that a corner plus a size is still a number: a viewport beyond
    // them (or one that is no number) draws nothing.
    for (float corner : corners)
    {
        // The limit is 2 to the power 30, so the sum of two values below it fits in an int. The
        // comparison is negated because a NaN fails every comparison and would slip through a
        // plain `>=` test.
        if (!(std::fabs(corner) < 1073741824.f))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("DX9RenderSystem::setViewport invalid viewport (%f, %f, %f, %f)",
             static_cast<double>(viewport.begin.x), static_cast<double>(viewport.begin.y),
             static_cast<double>(viewport.end.x), static_cast<double>(viewport.end.y));
            if (FAILED(m_pD3DDevice->SetViewport(&vp)))
            {
                LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderViewport: failed viewport (zero)");
            }
            return;
        }
    }
    int x = static_cast<int>(corners[0]);
    int y = static_cast<int>(corners[1]);
    int w = static_cast<int>(corners[2]);
    int h = static_cast<int>(corners[3]);
    int width = static_cast<int>(m_windowResolution.getWidth());
    int height = static_cast<int>(m_windowResolution.getHeight());

    // A negative corner becomes a huge unsigned value, so one comparison rejects both sides: -1
    // turns into 4294967295. A viewport starting left of or above the window is thus replaced by
    // the empty one, not trimmed.
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height) && x + w != 0 && y + h != 0)
    {
        // Trims the far edge to the window: with a width of 800, x 700 and w 200, w becomes 100.
        // Direct3D refuses viewports that reach outside the render target.
        if (x + w > width)
        {
            w = width - x;
        }
        if (y + h > height)
        {
            h = height - y;
        }
        vp.X = static_cast<DWORD>(x);
        vp.Y = static_cast<DWORD>(y);
        // An inverted viewport has a negative size, which would turn into a huge DWORD; it is made
        // empty instead.
        vp.Width = static_cast<DWORD>(std::max(0, w));
        vp.Height = static_cast<DWORD>(std::max(0, h));
        if (FAILED(m_pD3DDevice->SetViewport(&vp)))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("DX9RenderSystem::setRenderViewport: failed viewport (%d, %d, %d, %d)", x, y, x + w, y + h);
        }
        return;
    }
    // Logged as information, not as an error, since an off-window viewport is an accepted way to
    // draw nothing.
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem::setViewport set zero Viewport (%d, %d, %d, %d)", x, y, x + w, y + h);
    if (FAILED(m_pD3DDevice->SetViewport(&vp)))
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderViewport: failed viewport (zero)");
    }
}

// --- screenshot ------------------------------------------------------------------------------------------

void DX9RenderSystem::screenshot(const RenderImagePtr& image, const gx::vec4f* rect)
{
    // The picture travels from the render target to a system-memory copy, and from there into
    // level 0 of the image's texture, scaled down if the image is smaller.
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::screenshot device not created");
        return;
    }
    // The cast is unchecked, so the image must be a DX9Texture; only a null image or a missing
    // Direct3D texture is caught.
    auto* texture = static_cast<DX9Texture*>(image.get());
    if (texture == nullptr || texture->getDXTextureInterface() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::screenshot invalid image");
        return;
    }
    long width = static_cast<long>(m_windowResolution.getWidth());
    long height = static_cast<long>(m_windowResolution.getHeight());
    RECT source{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (rect != nullptr)
    {
        // Each corner is cut to the frame before it becomes an integer: one that is no number counts as
        // the frame's first pixel, so that it makes the rectangle empty rather than a wild one.
        auto cut = [](float value, long limit)
        { return static_cast<LONG>(value > 0.f ? std::min(value, static_cast<float>(limit)) : 0.f); };
        // The vector holds two corners, left and top in x and y, right and bottom in z and w. In a
        // window 800 wide, -5 becomes 0 and 900 becomes 800.
        source.left = cut(rect->x, width);
        source.top = cut(rect->y, height);
        source.right = cut(rect->z, width);
        source.bottom = cut(rect->w, height);
    }
    // An empty or inverted rectangle (or one outside the back buffer) copies nothing.
    if (source.right <= source.left || source.bottom <= source.top)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::screenshot invalid rect (%d, %d, %d, %d)", static_cast<int>(source.left),
         static_cast<int>(source.top), static_cast<int>(source.right), static_cast<int>(source.bottom));
        return;
    }

    // GetRenderTarget adds a reference, so every exit from this point on must release the surface.
    IDirect3DSurface9* renderTarget = nullptr;
    if (FAILED(m_pD3DDevice->GetRenderTarget(0, &renderTarget)) || renderTarget == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to GetRenderTarget");
        return;
    }
    D3DSURFACE_DESC targetDesc{};
    renderTarget->GetDesc(&targetDesc);
    // GetRenderTargetData requires a system-memory surface of the same size and format as the
    // target, so both are taken from its description.
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(m_pD3DDevice->CreateOffscreenPlainSurface(
            targetDesc.Width, targetDesc.Height, targetDesc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to CreateImageSurface");
        renderTarget->Release();
        return;
    }
    if (FAILED(m_pD3DDevice->GetRenderTargetData(renderTarget, copy)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to CopyRects");
        copy->Release();
        renderTarget->Release();
        return;
    }
    // The source rectangle never reaches past the surface that holds the copy.
    source.right = std::min<LONG>(source.right, static_cast<LONG>(targetDesc.Width));
    source.bottom = std::min<LONG>(source.bottom, static_cast<LONG>(targetDesc.Height));

    IDirect3DTexture9* d3dTexture = texture->getDXTextureInterface();
    D3DSURFACE_DESC imageDesc{};
    IDirect3DSurface9* level = nullptr;
    // The rectangle is tested again because cutting it to the surface may have emptied it, when
    // the target is smaller than the window. GetSurfaceLevel comes last, so no failing path holds
    // a level to release.
    if (source.right <= source.left || source.bottom <= source.top ||
        FAILED(d3dTexture->GetLevelDesc(0, &imageDesc)) || FAILED(d3dTexture->GetSurfaceLevel(0, &level)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to GetSurfaceLevel");
        copy->Release();
        renderTarget->Release();
        return;
    }
    // The image is never enlarged into: a 300-pixel-wide source fills only 300 pixels of a
    // 512-wide image, while a 128-wide image receives it shrunk to 128.
    RECT destination{0, 0, std::min<LONG>(source.right - source.left, static_cast<LONG>(imageDesc.Width)),
                     std::min<LONG>(source.bottom - source.top, static_cast<LONG>(imageDesc.Height))};
    if (FAILED(loadSurfaceFromSurface_(level, &destination, copy, &source)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to loadSurfaceFromSurface_");
    }
    level->Release();
    copy->Release();
    renderTarget->Release();
}

// Copies a rectangle between surfaces, converting or resampling as needed. A null rectangle stands
// for the whole surface.
HRESULT DX9RenderSystem::loadSurfaceFromSurface_(IDirect3DSurface9* destination, const RECT* destinationRect,
                                                 IDirect3DSurface9* source, const RECT* sourceRect)
{
    D3DSURFACE_DESC destinationDesc{};
    D3DSURFACE_DESC sourceDesc{};
    HRESULT hr = destination->GetDesc(&destinationDesc);
    if (FAILED(hr))
    {
        return hr;
    }
    hr = source->GetDesc(&sourceDesc);
    if (FAILED(hr))
    {
        return hr;
    }
    // Only 32-bit destinations are written; a 16-bit source is widened below.
    if (destinationDesc.Format != D3DFMT_A8R8G8B8 && destinationDesc.Format != D3DFMT_X8R8G8B8)
    {
        return D3DERR_INVALIDCALL;
    }
    RECT destinationArea = destinationRect != nullptr ? *destinationRect
                                                      : RECT{0, 0, static_cast<LONG>(destinationDesc.Width),
                                                             static_cast<LONG>(destinationDesc.Height)};
    RECT sourceArea = sourceRect != nullptr ? *sourceRect
                                            : RECT{0, 0, static_cast<LONG>(sourceDesc.Width),
                                                   static_cast<LONG>(sourceDesc.Height)};
    // Locking with a rectangle makes pBits point at its top left corner, so the loops below count
    // from 0 and don't add the rectangle's offset.
    D3DLOCKED_RECT destinationLock{};
    hr = destination->LockRect(&destinationLock, &destinationArea, D3DLOCK_DISCARD);
    if (FAILED(hr))
    {
        return hr;
    }
    D3DLOCKED_RECT sourceLock{};
    hr = source->LockRect(&sourceLock, &sourceArea, D3DLOCK_READONLY);
    if (FAILED(hr))
    {
        // The destination is already locked and would stay so if only the error were returned.
        destination->UnlockRect();
        return hr;
    }
    int destinationWidth = destinationArea.right - destinationArea.left;
    int destinationHeight = destinationArea.bottom - destinationArea.top;
    int sourceWidth = sourceArea.right - sourceArea.left;
    int sourceHeight = sourceArea.bottom - sourceArea.top;
    // Any source format other than R5G6B5 is read as four bytes per pixel.
    bool sixteenBit = sourceDesc.Format == D3DFMT_R5G6B5;
    auto* destinationBits = static_cast<uint8_t*>(destinationLock.pBits);
    const auto* sourceBits = static_cast<const uint8_t*>(sourceLock.pBits);

    if (destinationWidth == sourceWidth && destinationHeight == sourceHeight)
    {
        for (int row = 0; row != destinationHeight; ++row)
        {
            // Rows are found through the pitch, since the driver may pad them beyond width times
            // pixel size.
            auto* out = reinterpret_cast<uint32_t*>(destinationBits +
                                                    static_cast<size_t>(row) * destinationLock.Pitch);
            const uint8_t* in = sourceBits + static_cast<size_t>(row) * sourceLock.Pitch;
            if (sixteenBit)
            {
                for (int x = 0; x != destinationWidth; ++x)
                {
                    uint16_t p = 0;
                    std::memcpy(&p, in + x * 2, 2);
                    // Each channel moves to the top of its byte with zeros below, and alpha is set
                    // to opaque. White, 0xFFFF, therefore becomes 0xFFF8FCF8, not pure white.
                    out[x] = 0xFF000000u | (static_cast<uint32_t>(p & 0xF800) << 8) |
                             (static_cast<uint32_t>(p & 0x07E0) << 5) |
                             (static_cast<uint32_t>(p & 0x001F) << 3);
                }
            }
            else
            {
                // The four channels are copied untouched, including whatever the source holds in
                // its alpha byte.
                std::memcpy(out, in, static_cast<size_t>(destinationWidth) * 4);
            }
        }
    }
    else if (!sixteenBit)
    {
        // Bilinear resampling, in fixed point with 16 fractional bits for the steps.
        int64_t stepX = (static_cast<int64_t>(sourceWidth) << 16) / destinationWidth;
        int64_t stepY = (static_cast<int64_t>(sourceHeight) << 16) / destinationHeight;
        for (int j = 0; j != destinationHeight; ++j)
        {
            // Maps the centre of the destination row to the source and steps back half a pixel to
            // sample positions. Shrinking 4 rows to 2 gives a step of 131072; row 0 lands on
            // 32768, halfway between rows 0 and 1, and row 1 on 163840, or 2.5.
            int64_t sy = ((2 * j + 1) * stepY) / 2 - (1 << 15);
            // When enlarging, the first positions fall before the centre of the first source row
            // and are held at row 0 with no blending.
            int y0 = sy < 0 ? 0 : static_cast<int>(sy >> 16);
            // Keeps the top 12 of the 16 fractional bits, so a half becomes 2048 out of 4096.
            uint32_t fy = sy < 0 ? 0 : static_cast<uint32_t>((sy & 0xFFFF) >> 4);
            // The last row has no neighbour below and blends with itself, which keeps the read
            // inside the source.
            int y1 = std::min(y0 + 1, sourceHeight - 1);
            auto* out =
                reinterpret_cast<uint32_t*>(destinationBits + static_cast<size_t>(j) * destinationLock.Pitch);
            const uint8_t* row0 = sourceBits + static_cast<size_t>(y0) * sourceLock.Pitch;
            const uint8_t* row1 = sourceBits + static_cast<size_t>(y1) * sourceLock.Pitch;
            for (int i = 0; i != destinationWidth; ++i)
            {
                int64_t sx = ((2 * i + 1) * stepX) / 2 - (1 << 15);
                int x0 = sx < 0 ? 0 : static_cast<int>(sx >> 16);
                uint32_t fx = sx < 0 ? 0 : static_cast<uint32_t>((sx & 0xFFFF) >> 4);
                int x1 = std::min(x0 + 1, sourceWidth - 1);
                // The four weights always add up to 4096 times 4096, or 2 to the power 24, so the
                // shift by 24 below restores the 0 to 255 range.
                uint64_t w00 = static_cast<uint64_t>(4096 - fx) * (4096 - fy);
                uint64_t w10 = static_cast<uint64_t>(fx) * (4096 - fy);
                uint64_t w01 = static_cast<uint64_t>(4096 - fx) * fy;
                uint64_t w11 = static_cast<uint64_t>(fx) * fy;
                uint32_t pixel = 0;
                for (int c = 0; c != 4; ++c)
                {
                    uint64_t sum = w00 * row0[x0 * 4 + c] + w10 * row0[x1 * 4 + c] + w01 * row1[x0 * 4 + c] +
                                   w11 * row1[x1 * 4 + c];
                    // Adding half of the divisor rounds to nearest. Byte c goes back to the
                    // position it was read from on a little-endian machine, so the channel order
                    // is kept and alpha is blended like the colours.
                    pixel |= static_cast<uint32_t>(((sum + (1u << 23)) >> 24) & 0xFF) << (8 * c);
                }
                out[i] = pixel;
            }
        }
    }
    source->UnlockRect();
    destination->UnlockRect();
    return D3D_OK;
}
} // namespace Ostrel
