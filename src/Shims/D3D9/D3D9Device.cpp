// IDirect3DDevice9 over OpenGL's fixed-function pipeline.
//
// Conventions: render targets, and the back buffer when it is not the window's framebuffer, are
// framebuffer objects with row 0 at the top, so the Direct3D viewport is the OpenGL viewport as it is; in
// the window, whose rows run bottom-up, the viewport's rows are counted from the bottom. Matrices are
// loaded as Direct3D gives them (a row-major row-vector matrix is the column-major column-vector matrix
// OpenGL wants); after the projection, z goes from Direct3D's 0..1 to OpenGL's -1..1, y is flipped for the
// top-down row order (the window, drawn with an upper-left clip origin, turns it back), and half a pixel is
// added so that pixel centres sit on integer coordinates as in Direct3D 9.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>
#include <cstring>

namespace D3D9Detail
{
// Only stores its arguments and takes a reference on the Direct3D object, which the destructor
// gives back as its last act. The context, the GL objects and the back buffer come later, in
// create, which can fail and report it.
Device::Device(Direct3D9* direct3d, HWND window, const GLInfo& info, DWORD behaviour)
    : m_direct3d(direct3d), m_window(window), m_info(info), m_behaviour(behaviour)
{
    m_direct3d->AddRef();
}

// Works in a fixed order: find the SDL window, get a context and make it current, load the GL
// functions, read what the window's framebuffer offers, make the objects that live as long as the
// device, then apply the parameters and reset the state. applyParameters_ depends on the
// framebuffer facts gathered before it.
HRESULT Device::create(D3DPRESENT_PARAMETERS* parameters)
{
    m_sdlWindow = Win32GetSDLWindow(m_window);
    if (m_sdlWindow == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // The probe's context on this window, else a context of its own. The context's first window set its
    // viewport and scissor box; the device sets both before it uses them.
    m_context = takeProbeContext();
    // A probe context that cannot be made current on this window is deleted and cleared here, so
    // the next test falls through to a new context.
    if (m_context != nullptr && !makeCurrent())
    {
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_context == nullptr)
    {
        m_context = createContext(m_sdlWindow);
    }
    // makeCurrent runs again because a newly made context has not been through it here, and the
    // function table is loaded only once a context is current.
    if (m_context == nullptr || !makeCurrent() || !gl().load())
    {
        return D3DERR_NOTAVAILABLE;
    }
    GLFunctions& f = gl();
    // What the window's framebuffer holds: the context starts with it bound.
    glGetIntegerv(GL_RED_BITS, &m_windowFormat.red);
    glGetIntegerv(GL_GREEN_BITS, &m_windowFormat.green);
    glGetIntegerv(GL_BLUE_BITS, &m_windowFormat.blue);
    glGetIntegerv(GL_ALPHA_BITS, &m_windowFormat.alpha);
    glGetIntegerv(GL_DEPTH_BITS, &m_windowFormat.depth);
    glGetIntegerv(GL_STENCIL_BITS, &m_windowFormat.stencil);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &m_windowFormat.sampleBuffers);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    m_windowFormat.doubleBuffered = doubleBuffered != GL_FALSE;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Nobody sees the frames of SDL's offscreen driver, so windowHolds_ accepts a single-buffered
    // framebuffer there.
    m_windowFormat.unseen = driver != nullptr && std::strcmp(driver, "offscreen") == 0;
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint32_t white = 0xFFFFFFFFu;
    // The single texel is opaque white, all four channels at 255, so the byte order of the upload
    // does not matter and modulating by it changes nothing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.GenSamplers(MaxStages, m_samplers);
    // Direct3D takes a flat-shaded triangle's colour from its first vertex, while OpenGL's default
    // is the last one.
    f.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows are transferred without padding. With OpenGL's default alignment of 4, a row of three
    // 16-bit texels, 6 bytes, would be read as if it took 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    // Chooses diffuse as the material colour that follows the vertex colour; it takes effect only
    // while GL_COLOR_MATERIAL is enabled. The ambient, specular and emissive parts stay at the
    // black set above.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);

    // The 1 by 1 size and the format are placeholders: applyParameters_ writes the real ones into
    // the same surface, so the surface object stays the same across resets.
    m_backBuffer = new Surface(this, Surface::Kind::BackBuffer, 1, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    m_backBuffer->m_ref.release(); // the device's own back buffer: counted only by its users
    HRESULT result = applyParameters_(*parameters);
    if (FAILED(result))
    {
        return result;
    }
    *parameters = m_parameters;
    // Must follow applyParameters_, since the viewport and the depth default are taken from the
    // stored parameters, and binding the render target needs the back buffer in place.
    resetState_();
    return D3D_OK;
}

// Bindings and the render target are released first, so that the device's own references no longer
// count when the back buffer's fate is decided. The GL objects go while the context is still
// current, then the context, and the Direct3D object last.
Device::~Device()
{
    bool current = makeCurrent();
    releaseBindings_();
    if (m_renderTarget != nullptr)
    {
        m_renderTarget->Release();
        m_renderTarget = nullptr;
    }
    // Walks a copy of the set, so a resource that untracks itself during the call cannot
    // invalidate the iteration.
    for (ResourceBase* resource : std::vector<ResourceBase*>(m_resources.begin(), m_resources.end()))
    {
        resource->orphan_();
    }
    m_resources.clear();
    // A count of zero means that no user holds the back buffer and it can be deleted. Otherwise it
    // is orphaned and left to its remaining holders.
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
        gl().DeleteSamplers(MaxStages, m_samplers);
        glDeleteTextures(1, &m_whiteTexture);
        releaseOffscreenBuffer_();
        SDL_GL_MakeCurrent(m_sdlWindow, nullptr);
    }
    if (m_context != nullptr)
    {
        SDL_GL_DeleteContext(m_context);
    }
    m_direct3d->Release();
}

// Looks the window up again on each call: once the handle no longer maps to the SDL window found
// in create, the context is not touched and the answer is false.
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

// The size comes from the bound render target, or from the stored back buffer parameters while
// none is bound, as during a teardown.
UINT Device::targetWidth_() const
{
    return m_renderTarget != nullptr ? m_renderTarget->width() : m_parameters.BackBufferWidth;
}

UINT Device::targetHeight_() const
{
    return m_renderTarget != nullptr ? m_renderTarget->height() : m_parameters.BackBufferHeight;
}

// Starts from the back buffer's framebuffer and replaces it only when the target is a texture
// level, which brings its own. The clip origin is set along with the binding because the two row
// orders differ; a binding changed alone could draw upside down.
void Device::rebindRenderTarget()
{
    GLuint framebuffer = backFramebuffer_();
    if (m_renderTarget != nullptr && m_renderTarget->kind() == Surface::Kind::TextureLevel)
    {
        framebuffer = m_renderTarget->framebuffer();
    }
    GLFunctions& f = gl();
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (f.ClipControl != nullptr)
    {
        // The window's rows run bottom-up: an upper-left origin draws Direct3D's top row at its top.
        f.ClipControl(targetTopDown_() ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
}

// Checks and completes a copy of the parameters before it touches the window or GL, so a rejected
// request leaves both as they were. The copy is stored in m_parameters only at the end, after the
// back buffer has been made. Both callers follow a success with resetState_, which is needed
// because the clear below changes GL state directly.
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
    // A count of 0 is read as 1, and the caller sees the corrected value when the parameters are
    // written back.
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
        // Each zero dimension is filled in by itself: 640 by 0 in a client area of 800 by 600
        // becomes 640 by 600. An empty client area gives 1, never 0.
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
            // Only width and height are compared; the refresh rate plays no part in the match.
            found = found || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight);
        }
        if (!found)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    const FormatInfo* format = formatInfo(p.BackBufferFormat);
    // The texture size limit applies even when the window could hold the buffer, because
    // placeBackBuffer_ may later move it into a texture.
    if (format == nullptr || !format->renderTarget ||
        p.BackBufferWidth > static_cast<UINT>(m_info.maxTextureSize) ||
        p.BackBufferHeight > static_cast<UINT>(m_info.maxTextureSize))
    {
        return D3DERR_INVALIDCALL;
    }

    // The window's mode first: its drawable size follows it.
    if (p.Windowed != FALSE)
    {
        SDL_SetWindowFullscreen(m_sdlWindow, 0);
    }
    else
    {
        // The mode asks for 32-bit pixels whatever the back buffer format is. A 16-bit back buffer
        // therefore fits the window only if its framebuffer really has those channel sizes;
        // otherwise it is kept off screen.
        SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, static_cast<int>(p.BackBufferWidth),
                             static_cast<int>(p.BackBufferHeight),
                             static_cast<int>(p.FullScreen_RefreshRateInHz), nullptr};
        SDL_SetWindowDisplayMode(m_sdlWindow, &mode);
        SDL_SetWindowFullscreen(m_sdlWindow, SDL_WINDOW_FULLSCREEN);
    }
    // The default interval and interval one both wait for one vertical blank; only immediate
    // presentation turns the wait off.
    SDL_GL_SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // The old objects go first because makeOffscreenBuffer_ overwrites their names without
    // deleting them.
    releaseOffscreenBuffer_();
    m_direct = windowHolds_(p);
    if (!m_direct && !makeOffscreenBuffer_(p))
    {
        releaseOffscreenBuffer_();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    gl().BindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_());
    glClearColor(0, 0, 0, 1);
    // glClear obeys the scissor box and the colour mask, so both are opened up; state left by
    // earlier drawing would otherwise leave parts or channels of the new buffer uncleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);

    m_backBuffer->m_width = p.BackBufferWidth;
    m_backBuffer->m_height = p.BackBufferHeight;
    m_backBuffer->m_format = p.BackBufferFormat;
    m_parameters = p;
    return D3D_OK;
}

namespace
{
// The bits of red, green, blue and alpha of a back buffer format the window's framebuffer can hold.
struct Channels
{
    D3DFORMAT format;
    GLint red, green, blue, alpha;
};
const Channels WindowChannels[] = {
    {D3DFMT_X8R8G8B8, 8, 8, 8, 0}, {D3DFMT_A8R8G8B8, 8, 8, 8, 8}, {D3DFMT_R5G6B5, 5, 6, 5, 0},
    {D3DFMT_X1R5G5B5, 5, 5, 5, 0}, {D3DFMT_A1R5G5B5, 5, 5, 5, 1}, {D3DFMT_A4R4G4B4, 4, 4, 4, 4},
};
} // namespace

// Decides whether drawing can go straight to the window, which saves the copy from an off-screen
// buffer. Every condition must hold, and any mismatch means a framebuffer object. The answer can
// change while the parameters stay the same, because the drawable size is read afresh.
bool Device::windowHolds_(const D3DPRESENT_PARAMETERS& p) const
{
    const WindowFormat& w = m_windowFormat;
    // Without clip control the window's bottom-up rows cannot be matched to Direct3D's order. Only
    // the discard swap effect lets the back buffer's content be undefined after a present, which
    // is what a swapped window gives.
    if (gl().ClipControl == nullptr || p.SwapEffect != D3DSWAPEFFECT_DISCARD ||
        p.MultiSampleType != D3DMULTISAMPLE_NONE || w.sampleBuffers != 0 || (!w.doubleBuffered && !w.unseen))
    {
        return false;
    }
    // The channels exactly: a window with alpha would keep what an X format drops (and blend with it).
    const Channels* channels = nullptr;
    for (const Channels& c : WindowChannels)
    {
        // Keeps the table entry whose format matches, or null when the format is not listed. For
        // example, a window with 8 bits in each of its four channels holds A8R8G8B8 but not
        // X8R8G8B8, whose entry wants 0 alpha bits.
        channels = c.format == p.BackBufferFormat ? &c : channels;
    }
    if (channels == nullptr || channels->red != w.red || channels->green != w.green ||
        channels->blue != w.blue || channels->alpha != w.alpha)
    {
        return false;
    }
    // The off-screen back buffer's depth and stencil buffer is 24 and 8 bits.
    if (p.EnableAutoDepthStencil != FALSE && (w.depth != 24 || w.stencil != 8))
    {
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_sdlWindow, &width, &height);
    // The sizes must be equal, as nothing scales a frame drawn directly: a 1280 by 720 back buffer
    // in a 1920 by 1080 drawable goes off screen.
    return static_cast<UINT>(width) == p.BackBufferWidth && static_cast<UINT>(height) == p.BackBufferHeight;
}

// Makes the colour texture, the framebuffer and, if asked for, a depth and stencil buffer. The new
// framebuffer is left bound. On false the partly made objects remain, and the caller must call
// releaseOffscreenBuffer_.
bool Device::makeOffscreenBuffer_(const D3DPRESENT_PARAMETERS& p)
{
    const FormatInfo* format = formatInfo(p.BackBufferFormat);
    GLFunctions& f = gl();
    glGenTextures(1, &m_backTexture);
    f.GenFramebuffers(1, &m_backFramebuffer);
    glBindTexture(GL_TEXTURE_2D, m_backTexture);
    // The texture has one level only. Under OpenGL's default level limit it would count as
    // incomplete whenever it is sampled with a mipmapping filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format->internalFormat),
                 static_cast<GLsizei>(p.BackBufferWidth), static_cast<GLsizei>(p.BackBufferHeight), 0,
                 format->pixelFormat, format->pixelType, nullptr);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backTexture, 0);
    if (p.EnableAutoDepthStencil != FALSE)
    {
        f.GenRenderbuffers(1, &m_depthBuffer);
        f.BindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(p.BackBufferWidth),
                              static_cast<GLsizei>(p.BackBufferHeight));
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_depthBuffer);
    }
    return f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Each name is checked and then zeroed, so the call is harmless after a partial creation or a
// second time. It needs the context to be current.
void Device::releaseOffscreenBuffer_()
{
    GLFunctions& f = gl();
    if (m_backFramebuffer != 0)
    {
        f.DeleteFramebuffers(1, &m_backFramebuffer);
        m_backFramebuffer = 0;
    }
    if (m_backTexture != 0)
    {
        glDeleteTextures(1, &m_backTexture);
        m_backTexture = 0;
    }
    if (m_depthBuffer != 0)
    {
        f.DeleteRenderbuffers(1, &m_depthBuffer);
        m_depthBuffer = 0;
    }
}

// Moves the back buffer between the window and a framebuffer object when windowHolds_ changes its
// answer, for instance after the window was resized. With keep the colour already drawn is carried
// over; depth and stencil are not.
void Device::placeBackBuffer_(bool keep)
{
    bool direct = windowHolds_(m_parameters);
    if (direct == m_direct)
    {
        return;
    }
    if (!direct && !makeOffscreenBuffer_(m_parameters))
    {
        // Without a framebuffer object the frame stays in the window.
        releaseOffscreenBuffer_();
        rebindRenderTarget();
        return;
    }
    if (keep && m_backBufferDrawn)
    {
        // The colour moves with the back buffer; the rows turn over between the window and the object.
        GLint width = static_cast<GLint>(m_parameters.BackBufferWidth);
        GLint height = static_cast<GLint>(m_parameters.BackBufferHeight);
        GLFunctions& f = gl();
        // A blit is clipped by the scissor box, so a box left enabled would cut the copied
        // picture.
        glDisable(GL_SCISSOR_TEST);
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, m_direct ? 0 : m_backFramebuffer);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, direct ? 0 : m_backFramebuffer);
        // The destination runs from height down to 0, which mirrors the rows: with 720 rows,
        // source row 0 lands in row 719. Source and destination have the same size, so nearest
        // filtering copies the pixels exactly.
        f.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The off-screen objects can go only now, as the blit above may have read from them.
    if (direct)
    {
        releaseOffscreenBuffer_();
    }
    m_direct = direct;
    rebindRenderTarget();
    // The viewport's rows follow the target's row order.
    applyViewport_();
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

// Puts the device into Direct3D's starting state, for a new device and after a successful reset.
// Values are written to the device's own tables and marked dirty, while the render target and the
// viewport are applied at once.
void Device::resetState_()
{
    releaseBindings_();
    // The reference for the new binding is taken before the old target is released. When the back
    // buffer is already the target, its count thus never passes through zero.
    m_backBuffer->AddRef();
    if (m_renderTarget != nullptr)
    {
        m_renderTarget->Release();
    }
    m_renderTarget = m_backBuffer;
    rebindRenderTarget();

    m_renderStates.fill(0);
    // Depth testing starts enabled only if the device was asked to make its own depth buffer.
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
        // Only stage 0 starts active: it multiplies the texture with the current colour, which at
        // the first stage is the diffuse colour, and takes alpha from the texture. The other
        // stages start disabled.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number, so stage 1 reads
        // set 1.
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
    applyViewport_();
    // The tables were rewritten as a whole, so everything derived from them counts as stale, even
    // where a value happens to be unchanged.
    m_renderStatesDirty = true;
    m_stagesDirty = true;
    m_transformsDirty = true;
    m_inScene = false;
    m_backBufferDrawn = false;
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
    // The count is kept in a local because the member is gone once the device has deleted itself.
    ULONG count = m_ref.release();
    if (count == 0)
    {
        delete this;
    }
    return count;
}

// Reports the state and also advances it. A full-screen device goes from operational to lost when
// minimised, and from lost to not reset when restored; it then stays there, even if minimised
// again, until Reset succeeds.
HRESULT Device::TestCooperativeLevel()
{
    // A window that no longer maps to the same SDL window counts as lost whatever the stored state
    // says.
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
    // This call also updates the state, so a window restored just before the reset moves from lost
    // to not reset and may go on. Only a device that is still lost is turned away.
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
        // A refused reset leaves the device in the not reset state, so TestCooperativeLevel keeps
        // asking for one until a later call gets through.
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
