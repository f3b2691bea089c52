// IDirect3DDevice9 over OpenGL's fixed-function pipeline.
//
// Conventions: the back buffer and render targets are framebuffer objects with row 0 at the top, so the
// Direct3D viewport is the OpenGL viewport as it is. Matrices are loaded as Direct3D gives them (a row-major
// row-vector matrix is the column-major column-vector matrix OpenGL wants); after the projection, z goes
// from Direct3D's 0..1 to OpenGL's -1..1, y is flipped for the row order, and half a pixel is added so that
// pixel centres sit on integer coordinates as in Direct3D 9.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>

namespace D3D9Detail
{
Device::Device(Direct3D9* direct3d, HWND window, const GLInfo& info, DWORD behaviour)
    : m_direct3d(direct3d), m_window(window), m_info(info), m_behaviour(behaviour)
{
    m_direct3d->AddRef();
}

HRESULT Device::create(D3DPRESENT_PARAMETERS* parameters)
{
    m_sdlWindow = Win32GetSDLWindow(m_window);
    if (m_sdlWindow == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    m_context = createContext(m_sdlWindow);
    if (m_context == nullptr || !makeCurrent() || !gl().load())
    {
        return D3DERR_NOTAVAILABLE;
    }
    GLFunctions& f = gl();
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.GenSamplers(MaxStages, m_samplers);
    f.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);

    m_backBuffer = new Surface(this, Surface::Kind::BackBuffer, 1, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    m_backBuffer->m_ref.release(); // the device's own back buffer: counted only by its users
    HRESULT result = applyParameters_(*parameters);
    if (FAILED(result))
    {
        return result;
    }
    *parameters = m_parameters;
    resetState_();
    return D3D_OK;
}

Device::~Device()
{
    bool current = makeCurrent();
    releaseBindings_();
    if (m_renderTarget != nullptr)
    {
        m_renderTarget->Release();
        m_renderTarget = nullptr;
    }
    for (ResourceBase* resource : std::vector<ResourceBase*>(m_resources.begin(), m_resources.end()))
    {
        resource->orphan_();
    }
    m_resources.clear();
    if (m_backBuffer->m_ref.count() == 0)
    {
        delete m_backBuffer;
    }
    else
    {
        m_backBuffer->orphan();
    }
    if (current)
    {
        GLFunctions& f = gl();
        f.DeleteSamplers(MaxStages, m_samplers);
        glDeleteTextures(1, &m_whiteTexture);
        glDeleteTextures(1, &m_backTexture);
        f.DeleteFramebuffers(1, &m_backFramebuffer);
        if (m_depthBuffer != 0)
        {
            f.DeleteRenderbuffers(1, &m_depthBuffer);
        }
        SDL_GL_MakeCurrent(m_sdlWindow, nullptr);
    }
    if (m_context != nullptr)
    {
        SDL_GL_DeleteContext(m_context);
    }
    m_direct3d->Release();
}

bool Device::makeCurrent()
{
    if (m_context == nullptr || Win32GetSDLWindow(m_window) != m_sdlWindow || m_sdlWindow == nullptr)
    {
        return false;
    }
    return SDL_GL_MakeCurrent(m_sdlWindow, m_context) == 0;
}

void Device::track(ResourceBase* resource)
{
    m_resources.insert(resource);
}

void Device::untrack(ResourceBase* resource)
{
    m_resources.erase(resource);
}

int Device::defaultPoolResources() const
{
    int count = 0;
    for (const ResourceBase* resource : m_resources)
    {
        count += resource->pool() == D3DPOOL_DEFAULT ? 1 : 0;
    }
    return count;
}

UINT Device::targetWidth_() const
{
    return m_renderTarget != nullptr ? m_renderTarget->width() : m_parameters.BackBufferWidth;
}

UINT Device::targetHeight_() const
{
    return m_renderTarget != nullptr ? m_renderTarget->height() : m_parameters.BackBufferHeight;
}

void Device::rebindRenderTarget()
{
    GLuint framebuffer = m_backFramebuffer;
    if (m_renderTarget != nullptr && m_renderTarget->kind() == Surface::Kind::TextureLevel)
    {
        framebuffer = m_renderTarget->framebuffer();
    }
    gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

HRESULT Device::applyParameters_(const D3DPRESENT_PARAMETERS& given)
{
    D3DPRESENT_PARAMETERS p = given;
    if (p.BackBufferCount > 3 || p.MultiSampleType != D3DMULTISAMPLE_NONE ||
        p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY ||
        (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
         p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
         p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE))
    {
        return D3DERR_INVALIDCALL;
    }
    p.BackBufferCount = std::max(1u, p.BackBufferCount);
    D3DDISPLAYMODE desktop{};
    if (FAILED(m_direct3d->GetAdapterDisplayMode(0, &desktop)))
    {
        return D3DERR_NOTAVAILABLE;
    }
    if (p.Windowed != FALSE)
    {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        {
            p.BackBufferFormat = desktop.Format;
        }
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
        {
            RECT client{};
            GetClientRect(m_window, &client);
            p.BackBufferWidth = p.BackBufferWidth != 0 ? p.BackBufferWidth : std::max<UINT>(1, client.right);
            p.BackBufferHeight =
                p.BackBufferHeight != 0 ? p.BackBufferHeight : std::max<UINT>(1, client.bottom);
        }
    }
    else
    {
        // Full screen takes one of the adapter's display modes.
        bool found = false;
        for (const D3DDISPLAYMODE& mode : m_direct3d->modes(p.BackBufferFormat))
        {
            found = found || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight);
        }
        if (!found)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    const FormatInfo* format = formatInfo(p.BackBufferFormat);
    if (format == nullptr || !format->renderTarget ||
        p.BackBufferWidth > static_cast<UINT>(m_info.maxTextureSize) ||
        p.BackBufferHeight > static_cast<UINT>(m_info.maxTextureSize))
    {
        return D3DERR_INVALIDCALL;
    }

    GLFunctions& f = gl();
    if (m_backTexture == 0)
    {
        glGenTextures(1, &m_backTexture);
        f.GenFramebuffers(1, &m_backFramebuffer);
    }
    glBindTexture(GL_TEXTURE_2D, m_backTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format->internalFormat),
                 static_cast<GLsizei>(p.BackBufferWidth), static_cast<GLsizei>(p.BackBufferHeight), 0,
                 format->pixelFormat, format->pixelType, nullptr);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backTexture, 0);
    if (m_depthBuffer != 0)
    {
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        f.DeleteRenderbuffers(1, &m_depthBuffer);
        m_depthBuffer = 0;
    }
    if (p.EnableAutoDepthStencil != FALSE)
    {
        f.GenRenderbuffers(1, &m_depthBuffer);
        f.BindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(p.BackBufferWidth),
                              static_cast<GLsizei>(p.BackBufferHeight));
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_depthBuffer);
    }
    if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    glClearColor(0, 0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);

    if (p.Windowed != FALSE)
    {
        SDL_SetWindowFullscreen(m_sdlWindow, 0);
    }
    else
    {
        SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, static_cast<int>(p.BackBufferWidth),
                             static_cast<int>(p.BackBufferHeight),
                             static_cast<int>(p.FullScreen_RefreshRateInHz), nullptr};
        SDL_SetWindowDisplayMode(m_sdlWindow, &mode);
        SDL_SetWindowFullscreen(m_sdlWindow, SDL_WINDOW_FULLSCREEN);
    }
    SDL_GL_SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    m_backBuffer->m_width = p.BackBufferWidth;
    m_backBuffer->m_height = p.BackBufferHeight;
    m_backBuffer->m_format = p.BackBufferFormat;
    m_parameters = p;
    return D3D_OK;
}

void Device::releaseBindings_()
{
    for (Texture*& texture : m_textures)
    {
        if (texture != nullptr)
        {
            texture->Release();
            texture = nullptr;
        }
    }
    if (m_stream != nullptr)
    {
        m_stream->Release();
        m_stream = nullptr;
    }
    if (m_indices != nullptr)
    {
        m_indices->Release();
        m_indices = nullptr;
    }
}

void Device::resetState_()
{
    releaseBindings_();
    m_backBuffer->AddRef();
    if (m_renderTarget != nullptr)
    {
        m_renderTarget->Release();
    }
    m_renderTarget = m_backBuffer;
    rebindRenderTarget();

    m_renderStates.fill(0);
    m_renderStates[D3DRS_ZENABLE] = m_parameters.EnableAutoDepthStencil != FALSE ? D3DZB_TRUE : D3DZB_FALSE;
    m_renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    m_renderStates[D3DRS_LASTPIXEL] = TRUE;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_renderStates[D3DRS_LIGHTING] = TRUE;
    m_renderStates[D3DRS_COLORVERTEX] = TRUE;
    m_renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_renderStates[D3DRS_BLENDOP] = 1;
    for (DWORD stage = 0; stage != MaxStages; ++stage)
    {
        DWORD* s = m_stageStates[stage];
        std::fill(s, s + 33, 0u);
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        DWORD* samp = m_samplerStates[stage];
        std::fill(samp, samp + 14, 0u);
        samp[D3DSAMP_ADDRESSU] = samp[D3DSAMP_ADDRESSV] = samp[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        samp[D3DSAMP_MAGFILTER] = samp[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        samp[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        samp[D3DSAMP_MAXANISOTROPY] = 1;
        m_samplerDirty[stage] = true;
        m_textureMatrices[stage] = Identity;
    }
    m_world = Identity;
    m_view = Identity;
    m_projection = Identity;
    m_fvf = 0;
    m_streamOffset = 0;
    m_streamStride = 0;
    m_viewport = D3DVIEWPORT9{0, 0, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight, 0.f, 1.f};
    glViewport(0, 0, static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height));
    glDepthRange(0.0, 1.0);
    m_renderStatesDirty = true;
    m_stagesDirty = true;
    m_transformsDirty = true;
    m_inScene = false;
    m_drawCalls = 0;
}

HRESULT Device::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG Device::Release()
{
    ULONG count = m_ref.release();
    if (count == 0)
    {
        delete this;
    }
    return count;
}

HRESULT Device::TestCooperativeLevel()
{
    if (Win32GetSDLWindow(m_window) != m_sdlWindow)
    {
        return D3DERR_DEVICELOST;
    }
    if (m_parameters.Windowed == FALSE && !m_lostByHook)
    {
        // A full-screen device is lost while its window is minimised and wants a reset afterwards.
        bool iconic = IsIconic(m_window) != FALSE;
        if (iconic && m_cooperation == Cooperation::Operational)
        {
            m_cooperation = Cooperation::Lost;
        }
        else if (!iconic && m_cooperation == Cooperation::Lost)
        {
            m_cooperation = Cooperation::NotReset;
        }
    }
    switch (m_cooperation)
    {
    case Cooperation::Lost:
        return D3DERR_DEVICELOST;
    case Cooperation::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    Direct3D9::fillCaps(m_info, caps);
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (parameters == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (TestCooperativeLevel() == D3DERR_DEVICELOST)
    {
        return D3DERR_DEVICELOST;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    // Every resource of the default pool must be gone (render targets still set count as well).
    if (defaultPoolResources() != 0)
    {
        m_cooperation = Cooperation::NotReset;
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = applyParameters_(*parameters);
    if (FAILED(result))
    {
        m_cooperation = Cooperation::NotReset;
        return result;
    }
    *parameters = m_parameters;
    resetState_();
    m_cooperation = Cooperation::Operational;
    return D3D_OK;
}
} // namespace D3D9Detail
