// The frame of the device: scenes, clears, the render target, the back buffer, presenting it on the window
// and reading a render target back into system memory.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace D3D9Detail
{
// Carries a frame from BeginScene to the window, and reads finished pixels back. The back buffer
// is either the window itself, when m_direct is set, or a separate framebuffer that Present
// stretches onto the window. The two differ in row order, which is why Clear and
// GetRenderTargetData treat them differently. Clear and the draws set m_backBufferDrawn and
// Present resets it, while BeginScene and Present call placeBackBuffer_ to settle where the back
// buffer lives. Functions here that bind another framebuffer finish with rebindRenderTarget(), so
// later draws reach the current target.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    if (TestCooperativeLevel() != D3D_OK || !makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    if (!m_direct)
    {
        GLFunctions& f = gl();
        int width = 0;
        int height = 0;
        // The drawable size is in pixels and can differ from both the window's logical size and
        // the back buffer's, so the blit may have to scale.
        SDL_GL_GetDrawableSize(m_sdlWindow, &width, &height);
        GLint backWidth = static_cast<GLint>(m_parameters.BackBufferWidth);
        GLint backHeight = static_cast<GLint>(m_parameters.BackBufferHeight);
        // A blit is clipped by the scissor rectangle, so a test left enabled would cut off part of
        // the picture.
        glDisable(GL_SCISSOR_TEST);
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer's row 0 is the top row: it goes to the top of the window.
        f.BlitFramebuffer(0, 0, backWidth, backHeight, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                          width == backWidth && height == backHeight ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(m_sdlWindow);
    // The back buffer holds nothing defined now: it may move without its contents.
    m_backBufferDrawn = false;
    placeBackBuffer_(false);
    rebindRenderTarget();
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** surface)
{
    if (surface == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // Every index below BackBufferCount passes and yields the same surface, on which the caller
    // receives a reference to release.
    if (swapChain != 0 || backBuffer >= m_parameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
    {
        return D3DERR_INVALIDCALL;
    }
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    auto* source = static_cast<Surface*>(renderTarget);
    auto* target = static_cast<Surface*>(destination);
    // Size and format must match exactly because the pixels are read straight into the
    // destination's memory, without scaling or conversion to another format.
    if (source == nullptr || target == nullptr || !source->isRenderTarget() || source->device() != this ||
        target->kind() != Surface::Kind::Plain || target->m_pool != D3DPOOL_SYSTEMMEM ||
        source->width() != target->width() || source->height() != target->height() ||
        source->format() != target->format())
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    const FormatInfo* info = formatInfo(source->format());
    GLFunctions& f = gl();
    bool window = source->kind() == Surface::Kind::BackBuffer && m_direct;
    GLuint framebuffer =
        source->kind() == Surface::Kind::BackBuffer ? backFramebuffer_() : source->framebuffer();
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The row length is counted in pixels, not bytes: a pitch of 1024 with 4 bytes per pixel gives
    // 256. Together with the alignment of 1 it makes OpenGL step through memory by the surface's
    // own pitch.
    glPixelStorei(GL_PACK_ROW_LENGTH,
                  static_cast<GLint>(target->pitch() / static_cast<UINT>(info->bytesPerPixel)));
    glReadPixels(0, 0, static_cast<GLsizei>(source->width()), static_cast<GLsizei>(source->height()),
                 info->pixelFormat, info->pixelType, target->memory());
    // Pack settings are context-wide, so the row length goes back to 0, meaning rows as wide as
    // the area read.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (window)
    {
        // The window's rows run bottom-up: turned over into Direct3D's order.
        const size_t pitch = target->pitch();
        const size_t bytes = static_cast<size_t>(source->width()) * static_cast<size_t>(info->bytesPerPixel);
        std::vector<uint8_t> row(bytes);
        // Swaps rows from the outside in. With 5 rows it exchanges 0 with 4 and 1 with 3, and
        // leaves the middle row alone; a single row needs no swap.
        for (UINT top = 0, bottom = source->height() - 1; top < bottom; ++top, --bottom)
        {
            uint8_t* a = target->memory() + top * pitch;
            uint8_t* b = target->memory() + bottom * pitch;
            std::memcpy(row.data(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, row.data(), bytes);
        }
    }
    rebindRenderTarget();
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// Captures what the window currently shows, as 0xAARRGGBB values with the top row first. When the
// context cannot be made current the outputs are untouched; when the drawable is empty, width and
// height have been written but argb has not.
bool Device::readWindow(std::vector<uint32_t>& argb, int& width, int& height)
{
    if (!makeCurrent())
    {
        return false;
    }
    SDL_GL_GetDrawableSize(m_sdlWindow, &width, &height);
    if (width <= 0 || height <= 0)
    {
        return false;
    }
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    GLFunctions& f = gl();
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The front buffer holds the presented picture; after a swap the contents of the back one are
    // generally undefined.
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (int row = 0; row != height; ++row)
    {
        // OpenGL counts rows from the bottom, so for a height of 480 output row 0 is read from row
        // 479.
        glReadPixels(0, height - 1 - row, width, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb.data() + static_cast<size_t>(row) * static_cast<size_t>(width));
    }
    // The read buffer choice stays with the window's framebuffer, so it is put back for later
    // reads from the window.
    glReadBuffer(m_windowFormat.doubleBuffered ? GL_BACK : GL_FRONT);
    rebindRenderTarget();
    return glGetError() == GL_NO_ERROR;
}

// Null is refused, so a target can be replaced but not removed through this call. A viewport set
// earlier is lost, so callers must set their own after switching targets.
HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    auto* target = static_cast<Surface*>(surface);
    if (index != 0 || target == nullptr || !target->isRenderTarget() || target->device() != this)
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    // Referenced before the old target is released, so that setting the current target again
    // cannot destroy it.
    target->AddRef();
    if (m_renderTarget != nullptr)
    {
        m_renderTarget->Release();
    }
    m_renderTarget = target;
    rebindRenderTarget();
    // A new render target gets a viewport of its whole size.
    D3DVIEWPORT9 full{0, 0, target->width(), target->height(), 0.f, 1.f};
    return SetViewport(&full);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (index != 0 || m_renderTarget == nullptr)
    {
        return D3DERR_NOTFOUND;
    }
    m_renderTarget->AddRef();
    *surface = m_renderTarget;
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    if (m_inScene)
    {
        return D3DERR_INVALIDCALL;
    }
    // The scene counts as open even if the context cannot be made current; a draw then reports the
    // lost device itself.
    m_inScene = true;
    // A window resized since the last frame takes the back buffer out of its framebuffer (or back).
    if (makeCurrent())
    {
        placeBackBuffer_(true);
    }
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!m_inScene)
    {
        return D3DERR_INVALIDCALL;
    }
    m_inScene = false;
    if (makeCurrent())
    {
        // Hands the queued commands to the driver without waiting for them to finish.
        glFlush();
    }
    return D3D_OK;
}

// Works inside or outside a scene. A count of 0 clears the whole viewport, even when rects is not
// null.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    // Depth and stencil exist here only alongside the back buffer, so clearing them on any other
    // render target is refused.
    bool hasDepth = m_parameters.EnableAutoDepthStencil != FALSE && m_renderTarget == m_backBuffer;
    // The mask 7 covers the target, depth and stencil flags; a call with any other bit fails as a
    // whole.
    if ((count != 0 && rects == nullptr) || flags == 0 || (flags & ~7u) != 0 ||
        ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && !hasDepth))
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    GLfloat c[4];
    colourToFloats(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    // glClear obeys the write masks, so colour and depth writes are opened first, whatever the
    // render states say.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield bits = ((flags & D3DCLEAR_TARGET) != 0 ? GL_COLOR_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_ZBUFFER) != 0 ? GL_DEPTH_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_STENCIL) != 0 ? GL_STENCIL_BUFFER_BIT : 0);
    // The clear covers the viewport, or the given rectangles inside it; the window counts its rows from
    // the bottom.
    const bool topDown = targetTopDown_();
    const LONG targetHeight = static_cast<LONG>(targetHeight_());
    // glClear ignores the viewport but respects the scissor rectangle, so the scissor is what
    // confines the clear.
    glEnable(GL_SCISSOR_TEST);
    LONG vx1 = static_cast<LONG>(m_viewport.X);
    LONG vy1 = static_cast<LONG>(m_viewport.Y);
    LONG vx2 = vx1 + static_cast<LONG>(m_viewport.Width);
    LONG vy2 = vy1 + static_cast<LONG>(m_viewport.Height);
    // Clips to the viewport and skips empty results, since glScissor rejects negative sizes. For a
    // bottom-up target 480 rows high, rows 10 to 50 become a scissor starting at 480 - 50 = 430
    // with a height of 40.
    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2)
    {
        x1 = std::max(x1, vx1);
        y1 = std::max(y1, vy1);
        x2 = std::min(x2, vx2);
        y2 = std::min(y2, vy2);
        if (x2 > x1 && y2 > y1)
        {
            glScissor(x1, topDown ? y1 : targetHeight - y2, x2 - x1, y2 - y1);
            glClear(bits);
        }
    };
    if (count == 0)
    {
        clearArea(vx1, vy1, vx2, vy2);
    }
    for (DWORD i = 0; i < count; ++i)
    {
        clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    glDisable(GL_SCISSOR_TEST);
    // The masks and the scissor test were changed behind the recorded render states, so the next
    // draw must apply those again.
    m_renderStatesDirty = true;
    m_backBufferDrawn = m_backBufferDrawn || m_renderTarget == m_backBuffer;
    return D3D_OK;
}
} // namespace D3D9Detail
