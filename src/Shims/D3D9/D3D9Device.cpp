// IDirect3DDevice9 over OpenGL's fixed-function pipeline.
//
// Conventions: the back buffer and render targets are framebuffer objects with row 0 at the top, so the
// Direct3D viewport is the OpenGL viewport as it is. Matrices are loaded as Direct3D gives them (a row-major
// row-vector matrix is the column-major column-vector matrix OpenGL wants); after the projection, z goes
// from Direct3D's 0..1 to OpenGL's -1..1, y is flipped for the row order, and half a pixel is added so that
// pixel centres sit on integer coordinates as in Direct3D 9.

#include "Shims/D3D9/D3D9Internal.h"

#include <algorithm>
#include <cstring>

namespace D3D9Detail
{
namespace
{
const D3DMATRIX Identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i != 4; ++i)
    {
        for (int j = 0; j != 4; ++j)
        {
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

GLenum compareFunction(DWORD value)
{
    switch (value)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum blendFactor(DWORD value)
{
    switch (value)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum addressMode(DWORD value)
{
    switch (value)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return 0x8743; // GL_MIRROR_CLAMP_TO_EDGE
    default:
        return GL_REPEAT;
    }
}

void colourToFloats(D3DCOLOR colour, GLfloat* out)
{
    out[0] = static_cast<GLfloat>((colour >> 16) & 0xFF) / 255.f;
    out[1] = static_cast<GLfloat>((colour >> 8) & 0xFF) / 255.f;
    out[2] = static_cast<GLfloat>(colour & 0xFF) / 255.f;
    out[3] = static_cast<GLfloat>((colour >> 24) & 0xFF) / 255.f;
}

// The combiner source and operand for a Direct3D stage argument.
void argument(DWORD arg, DWORD stage, bool alpha, GLenum& source, GLenum& operand)
{
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_CURRENT:
    case D3DTA_TEMP:
        source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    case D3DTA_TEXTURE:
        source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        source = GL_CONSTANT;
        break;
    default: // diffuse; specular is not kept apart from the diffuse colour here
        source = GL_PRIMARY_COLOR;
        break;
    }
    bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE) != 0)
    {
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    }
    else
    {
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
}

void combine(DWORD stage, bool alpha, DWORD op, DWORD arg1, DWORD arg2)
{
    const GLenum combineName = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {static_cast<GLenum>(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum operands[3] = {static_cast<GLenum>(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scaleName = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;

    GLenum source = 0;
    GLenum operand = 0;
    auto set = [&](int slot, DWORD arg)
    {
        argument(arg, stage, alpha, source, operand);
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], static_cast<GLint>(source));
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], static_cast<GLint>(operand));
    };
    auto setAlphaOf = [&](int slot, GLenum of)
    {
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], static_cast<GLint>(of));
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], GL_SRC_ALPHA);
    };
    GLint scale = 1;
    switch (op)
    {
    case D3DTOP_DISABLE:
        // Only the alpha operation can be disabled on a live stage: it passes the current alpha on.
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, D3DTA_CURRENT);
        break;
    case D3DTOP_SELECTARG1:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, arg1);
        break;
    case D3DTOP_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, arg2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_ADD);
        set(0, arg1);
        set(1, arg2);
        break;
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_ADD_SIGNED);
        set(0, arg1);
        set(1, arg2);
        scale = op == D3DTOP_ADDSIGNED2X ? 2 : 1;
        break;
    case D3DTOP_SUBTRACT:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_SUBTRACT);
        set(0, arg1);
        set(1, arg2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_INTERPOLATE);
        set(0, arg1);
        set(1, arg2);
        setAlphaOf(2, op == D3DTOP_BLENDDIFFUSEALPHA   ? GL_PRIMARY_COLOR
                      : op == D3DTOP_BLENDTEXTUREALPHA ? GL_TEXTURE
                      : op == D3DTOP_BLENDFACTORALPHA  ? GL_CONSTANT
                                                       : (stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS));
        break;
    default: // modulate and its scaled forms
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_MODULATE);
        set(0, arg1);
        set(1, arg2);
        scale = op == D3DTOP_MODULATE2X ? 2 : op == D3DTOP_MODULATE4X ? 4 : 1;
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, scaleName, scale);
}

struct VertexLayout
{
    int positionSize = 0;
    UINT positionOffset = 0;
    bool hasNormal = false;
    UINT normalOffset = 0;
    bool hasDiffuse = false;
    UINT diffuseOffset = 0;
    int texCount = 0;
    UINT texOffset[8] = {};
    int texSize[8] = {};
    UINT size = 0;
};

VertexLayout layoutOf(DWORD fvf)
{
    VertexLayout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        layout.positionSize = 3;
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        layout.positionSize = 4;
        offset = 16;
        break;
    case 0x006:
    case 0x008:
    case 0x00A:
    case 0x00C:
    case 0x00E:
        // Positions with blend weights: the weights are skipped.
        layout.positionSize = 3;
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 0x004) / 2);
        break;
    case 0x4002: // D3DFVF_XYZW
        layout.positionSize = 4;
        offset = 16;
        break;
    default:
        break;
    }
    if ((fvf & D3DFVF_NORMAL) != 0)
    {
        layout.hasNormal = true;
        layout.normalOffset = offset;
        offset += 12;
    }
    if ((fvf & D3DFVF_PSIZE) != 0)
    {
        offset += 4;
    }
    if ((fvf & D3DFVF_DIFFUSE) != 0)
    {
        layout.hasDiffuse = true;
        layout.diffuseOffset = offset;
        offset += 4;
    }
    if ((fvf & D3DFVF_SPECULAR) != 0)
    {
        offset += 4;
    }
    layout.texCount =
        static_cast<int>(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (int i = 0; i != layout.texCount; ++i)
    {
        static const int Sizes[4] = {2, 3, 4, 1};
        layout.texSize[i] = Sizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = offset;
        offset += 4 * static_cast<UINT>(layout.texSize[i]);
    }
    layout.size = offset;
    return layout;
}

const void* bufferOffset(UINT offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}
} // namespace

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

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    if (TestCooperativeLevel() != D3D_OK || !makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    GLFunctions& f = gl();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_sdlWindow, &width, &height);
    GLint backWidth = static_cast<GLint>(m_parameters.BackBufferWidth);
    GLint backHeight = static_cast<GLint>(m_parameters.BackBufferHeight);
    glDisable(GL_SCISSOR_TEST);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The back buffer's row 0 is the top row: it goes to the top of the window.
    f.BlitFramebuffer(0, 0, backWidth, backHeight, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      width == backWidth && height == backHeight ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_sdlWindow);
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
    if (swapChain != 0 || backBuffer >= m_parameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
    {
        return D3DERR_INVALIDCALL;
    }
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    if (texture == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = formatInfo(format);
    UINT maxSize = static_cast<UINT>(m_info.maxTextureSize);
    if (width == 0 || height == 0 || width > maxSize || height > maxSize || info == nullptr ||
        !m_direct3d->supports(format, usage) || pool > D3DPOOL_SCRATCH)
    {
        return D3DERR_INVALIDCALL;
    }
    if (((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    UINT chain = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2)
    {
        ++chain;
    }
    if (levels > chain)
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new Texture(this, width, height, levels == 0 ? chain : levels, usage, *info, pool);
    bool ok = made->create();
    rebindRenderTarget();
    m_stagesDirty = true;
    if (!ok)
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (buffer == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || (fvf != 0 && length < layoutOf(fvf).size) || pool > D3DPOOL_SYSTEMMEM ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new VertexBuffer(this, length, usage, fvf, pool, false);
    if (!made->create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (buffer == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || pool > D3DPOOL_SYSTEMMEM ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new IndexBuffer(this, length, usage, format, pool, true);
    if (!made->create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    auto* source = static_cast<Surface*>(renderTarget);
    auto* target = static_cast<Surface*>(destination);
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
    GLuint framebuffer =
        source->kind() == Surface::Kind::BackBuffer ? m_backFramebuffer : source->framebuffer();
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH,
                  static_cast<GLint>(target->pitch() / static_cast<UINT>(info->bytesPerPixel)));
    glReadPixels(0, 0, static_cast<GLsizei>(source->width()), static_cast<GLsizei>(source->height()),
                 info->pixelFormat, info->pixelType, target->memory());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    rebindRenderTarget();
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (surface == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (width == 0 || height == 0 || formatInfo(format) == nullptr || pool == D3DPOOL_MANAGED ||
        pool > D3DPOOL_SCRATCH || width > 16384 || height > 16384)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface(this, Surface::Kind::Plain, width, height, format, pool);
    return D3D_OK;
}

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
    m_inScene = true;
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
        glFlush();
    }
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    bool hasDepth = m_depthBuffer != 0 && m_renderTarget == m_backBuffer;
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
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield bits = ((flags & D3DCLEAR_TARGET) != 0 ? GL_COLOR_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_ZBUFFER) != 0 ? GL_DEPTH_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_STENCIL) != 0 ? GL_STENCIL_BUFFER_BIT : 0);
    // The clear covers the viewport, or the given rectangles inside it.
    glEnable(GL_SCISSOR_TEST);
    LONG vx1 = static_cast<LONG>(m_viewport.X);
    LONG vy1 = static_cast<LONG>(m_viewport.Y);
    LONG vx2 = vx1 + static_cast<LONG>(m_viewport.Width);
    LONG vy2 = vy1 + static_cast<LONG>(m_viewport.Height);
    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2)
    {
        x1 = std::max(x1, vx1);
        y1 = std::max(y1, vy1);
        x2 = std::min(x2, vx2);
        y2 = std::min(y2, vy2);
        if (x2 > x1 && y2 > y1)
        {
            glScissor(x1, y1, x2 - x1, y2 - y1);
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
    m_renderStatesDirty = true;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (state == D3DTS_VIEW)
    {
        m_view = *matrix;
    }
    else if (state == D3DTS_PROJECTION)
    {
        m_projection = *matrix;
    }
    else if (state == D3DTS_WORLD)
    {
        m_world = *matrix;
    }
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        m_textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
    }
    else if (state < 257 || state > 511)
    {
        // The other world matrices (vertex blending) are kept by nobody here.
        return D3DERR_INVALIDCALL;
    }
    m_transformsDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (state == D3DTS_VIEW)
    {
        *matrix = m_view;
    }
    else if (state == D3DTS_PROJECTION)
    {
        *matrix = m_projection;
    }
    else if (state == D3DTS_WORLD)
    {
        *matrix = m_world;
    }
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        *matrix = m_textureMatrices[state - D3DTS_TEXTURE0];
    }
    else
    {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr || static_cast<uint64_t>(viewport->X) + viewport->Width > targetWidth_() ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > targetHeight_())
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    m_viewport = *viewport;
    glViewport(static_cast<GLint>(viewport->X), static_cast<GLint>(viewport->Y),
               static_cast<GLsizei>(viewport->Width), static_cast<GLsizei>(viewport->Height));
    glDepthRange(viewport->MinZ, viewport->MaxZ);
    m_transformsDirty = true;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= m_renderStates.size())
    {
        return D3DERR_INVALIDCALL;
    }
    m_renderStates[state] = value;
    m_renderStatesDirty = true;
    if (state == D3DRS_TEXTUREFACTOR)
    {
        m_stagesDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= m_renderStates.size() || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    auto* made = static_cast<Texture*>(texture);
    if (stage >= MaxStages || (made != nullptr && made->device() != this))
    {
        return D3DERR_INVALIDCALL;
    }
    if (made != nullptr)
    {
        made->AddRef();
    }
    if (m_textures[stage] != nullptr)
    {
        m_textures[stage]->Release();
    }
    m_textures[stage] = made;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= MaxStages || type == 0 || type > D3DTSS_CONSTANT)
    {
        return D3DERR_INVALIDCALL;
    }
    m_stageStates[stage][type] = value;
    m_stagesDirty = true;
    if (type == D3DTSS_TEXTURETRANSFORMFLAGS)
    {
        m_transformsDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= MaxStages || type == 0 || type > D3DTSS_CONSTANT || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= MaxStages || type == 0 || type > 13)
    {
        return D3DERR_INVALIDCALL;
    }
    m_samplerStates[sampler][type] = value;
    m_samplerDirty[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= MaxStages || type == 0 || type > 13 || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_samplerStates[sampler][type];
    return D3D_OK;
}

void Device::applyRenderStates_()
{
    const auto& rs = m_renderStates;
    bool depth = m_depthBuffer != 0 && m_renderTarget == m_backBuffer && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] != FALSE ? GL_TRUE : GL_FALSE);
    glDepthFunc(compareFunction(rs[D3DRS_ZFUNC]));
    rs[D3DRS_ALPHATESTENABLE] != FALSE ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
    glAlphaFunc(compareFunction(rs[D3DRS_ALPHAFUNC]),
                static_cast<GLfloat>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.f);
    rs[D3DRS_ALPHABLENDENABLE] != FALSE ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND]));
    // Winding as seen on the render target, whose rows run top-down: Direct3D's clockwise is OpenGL's
    // counter-clockwise (front) here.
    switch (rs[D3DRS_CULLMODE])
    {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    glFrontFace(GL_CCW);
    GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                  : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                            : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, fill);
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    if (rs[D3DRS_LIGHTING] != FALSE)
    {
        // No lights are ever set: the lit colour is the ambient term, the alpha the diffuse one.
        glEnable(GL_LIGHTING);
        GLfloat ambient[4];
        colourToFloats(rs[D3DRS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        rs[D3DRS_COLORVERTEX] != FALSE ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
    }
    else
    {
        glDisable(GL_LIGHTING);
    }
    m_renderStatesDirty = false;
}

void Device::applyTransforms_()
{
    glMatrixMode(GL_MODELVIEW);
    D3DMATRIX modelView = multiply(m_world, m_view);
    glLoadMatrixf(&modelView.m[0][0]);

    D3DMATRIX adjust = Identity;
    adjust.m[1][1] = -1.f;
    adjust.m[2][2] = 2.f;
    adjust.m[3][2] = -1.f;
    if (m_viewport.Width != 0 && m_viewport.Height != 0)
    {
        adjust.m[3][0] = 1.f / static_cast<float>(m_viewport.Width);
        adjust.m[3][1] = 1.f / static_cast<float>(m_viewport.Height);
    }
    D3DMATRIX projection = multiply(m_projection, adjust);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);

    GLFunctions& f = gl();
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        f.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        glMatrixMode(GL_TEXTURE);
        DWORD flags = m_stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        if ((flags & 0xFF) == D3DTTFF_DISABLE)
        {
            glLoadIdentity();
            continue;
        }
        // Two-dimensional coordinates enter Direct3D's matrix as (u, v, 1, 0) and OpenGL's as (s, t, 0, 1):
        // the third and fourth rows trade places; without projection the fourth output stays 1.
        D3DMATRIX m = m_textureMatrices[stage];
        std::swap(m.m[2], m.m[3]);
        GLfloat a[16];
        std::memcpy(a, &m.m[0][0], sizeof(a));
        if ((flags & D3DTTFF_PROJECTED) == 0)
        {
            a[3] = 0.f;
            a[7] = 0.f;
            a[11] = 0.f;
            a[15] = 1.f;
        }
        glLoadMatrixf(a);
    }
    glMatrixMode(GL_MODELVIEW);
    m_transformsDirty = false;
}

void Device::applySampler_(DWORD stage)
{
    GLFunctions& f = gl();
    const DWORD* s = m_samplerStates[stage];
    GLuint sampler = m_samplers[stage];
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(s[D3DSAMP_ADDRESSU])));
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(s[D3DSAMP_ADDRESSV])));
    bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    f.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
    {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
    {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    f.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    GLfloat border[4];
    colourToFloats(s[D3DSAMP_BORDERCOLOR], border);
    f.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    if (m_info.maxAnisotropy > 1.f)
    {
        float anisotropy =
            s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                ? std::clamp(static_cast<float>(s[D3DSAMP_MAXANISOTROPY]), 1.f, m_info.maxAnisotropy)
                : 1.f;
        f.SamplerParameterf(sampler, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, anisotropy);
    }
    m_samplerDirty[stage] = false;
}

void Device::applyStages_()
{
    GLFunctions& f = gl();
    bool live = true;
    GLfloat factor[4];
    colourToFloats(m_renderStates[D3DRS_TEXTUREFACTOR], factor);
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        const DWORD* s = m_stageStates[stage];
        live = live && s[D3DTSS_COLOROP] != D3DTOP_DISABLE;
        f.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        if (!live)
        {
            // Stages after the first disabled one do nothing.
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        // A stage without a texture reads white.
        Texture* texture = m_textures[stage];
        glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->name() : m_whiteTexture);
        if (m_samplerDirty[stage])
        {
            applySampler_(static_cast<DWORD>(stage));
        }
        f.BindSampler(static_cast<GLuint>(stage), m_samplers[stage]);
        if (m_stagesDirty)
        {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            combine(static_cast<DWORD>(stage), false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1],
                    s[D3DTSS_COLORARG2]);
            combine(static_cast<DWORD>(stage), true, s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1],
                    s[D3DTSS_ALPHAARG2]);
        }
    }
    m_stagesDirty = false;
}

bool Device::setupArrays_(int& texCoordSets)
{
    GLFunctions& f = gl();
    VertexLayout layout = layoutOf(m_fvf);
    UINT stride = m_streamStride;
    UINT base = m_streamOffset;
    // The layout comes from the format code, but nothing past the stride is read: attributes that do not fit
    // in the vertex are left out.
    auto fits = [stride](UINT offset, UINT size) { return static_cast<uint64_t>(offset) + size <= stride; };
    if (layout.positionSize == 0 || !fits(layout.positionOffset, 12))
    {
        return false;
    }
    f.BindBuffer(GL_ARRAY_BUFFER, m_stream->name());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), bufferOffset(base + layout.positionOffset));
    if (layout.hasNormal && fits(layout.normalOffset, 12))
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), bufferOffset(base + layout.normalOffset));
    }
    else
    {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (layout.hasDiffuse && fits(layout.diffuseOffset, 4))
    {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride),
                       bufferOffset(base + layout.diffuseOffset));
    }
    else
    {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.f, 1.f, 1.f, 1.f);
    }
    texCoordSets = 0;
    for (int i = 0; i != layout.texCount; ++i)
    {
        texCoordSets += fits(layout.texOffset[i], 4 * static_cast<UINT>(layout.texSize[i])) ? 1 : 0;
    }
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        f.ClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        int set = static_cast<int>(m_stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (set < layout.texCount && fits(layout.texOffset[set], 4 * static_cast<UINT>(layout.texSize[set])))
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(layout.texSize[set], GL_FLOAT, static_cast<GLsizei>(stride),
                              bufferOffset(base + layout.texOffset[set]));
        }
        else
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    f.ClientActiveTexture(GL_TEXTURE0);
    return true;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    if (!m_inScene || m_stream == nullptr || m_indices == nullptr || primitiveCount == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    GLenum mode = 0;
    uint64_t count = 0;
    switch (type)
    {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        count = primitiveCount;
        break;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        count = 2ull * primitiveCount;
        break;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        count = primitiveCount + 1ull;
        break;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        count = 3ull * primitiveCount;
        break;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        count = primitiveCount + 2ull;
        break;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        count = primitiveCount + 2ull;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    bool wide = m_indices->formatOrFvf() == D3DFMT_INDEX32;
    uint64_t indexSize = wide ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > m_indices->length() ||
        m_streamStride == 0 || m_streamOffset > m_stream->length())
    {
        return D3DERR_INVALIDCALL;
    }
    // Every index must name a vertex inside the vertex buffer.
    int64_t vertexCapacity = (m_stream->length() - m_streamOffset) / m_streamStride;
    const uint8_t* indexData = m_indices->data() + static_cast<size_t>(startIndex) * indexSize;
    for (uint64_t i = 0; i != count; ++i)
    {
        uint32_t index = 0;
        if (wide)
        {
            std::memcpy(&index, indexData + i * 4, 4);
        }
        else
        {
            uint16_t narrow = 0;
            std::memcpy(&narrow, indexData + i * 2, 2);
            index = narrow;
        }
        int64_t vertex = static_cast<int64_t>(index) + baseVertexIndex;
        if (vertex < 0 || vertex >= vertexCapacity)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    int texCoordSets = 0;
    if (!setupArrays_(texCoordSets))
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_renderStatesDirty)
    {
        applyRenderStates_();
    }
    if (m_transformsDirty)
    {
        applyTransforms_();
    }
    applyStages_();
    GLFunctions& f = gl();
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->name());
    f.DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             bufferOffset(static_cast<UINT>(startIndex * indexSize)), baseVertexIndex);
    f.ActiveTexture(GL_TEXTURE0);
    ++m_drawCalls;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (fvf == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader)
{
    // No shader model is emulated.
    if (shader != nullptr)
    {
        *shader = nullptr;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    auto* made = static_cast<VertexBuffer*>(buffer);
    if (stream != 0 ||
        (made != nullptr && (made->device() != this || stride == 0 || offset > made->length())))
    {
        return D3DERR_INVALIDCALL;
    }
    if (made != nullptr)
    {
        made->AddRef();
    }
    if (m_stream != nullptr)
    {
        m_stream->Release();
    }
    m_stream = made;
    m_streamOffset = made != nullptr ? offset : 0;
    m_streamStride = made != nullptr ? stride : 0;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    auto* made = static_cast<IndexBuffer*>(buffer);
    if (made != nullptr && made->device() != this)
    {
        return D3DERR_INVALIDCALL;
    }
    if (made != nullptr)
    {
        made->AddRef();
    }
    if (m_indices != nullptr)
    {
        m_indices->Release();
    }
    m_indices = made;
    return D3D_OK;
}
} // namespace D3D9Detail
