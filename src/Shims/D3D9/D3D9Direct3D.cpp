// Direct3DCreate9 and IDirect3D9: one adapter (the first display) describing what the OpenGL driver
// offers, its display modes, formats and capabilities.

#include "Shims/D3D9/D3D9Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace D3D9Detail
{
namespace
{
// The function type comes from the target pointer. The target is overwritten even when the lookup
// fails, so a missing function leaves null behind.
template <class T> bool loadOne(T& target, const char* name)
{
    target = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return target != nullptr;
}

// clang-format off
const FormatInfo Formats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, true, false},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, true, true},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 0, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, true, true},
    {D3DFMT_X1R5G5B5, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, true, true},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, true, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, true, false},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1, 0, false, false},
    {D3DFMT_A8, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 0, false, false},
    {D3DFMT_L8, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 0, false, false},
    {D3DFMT_A8L8, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 0, false, false},
    // Unpacked to luminance and alpha bytes on upload: OpenGL has no packed 4:4 type.
    {D3DFMT_A4L4, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 0, false, false},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, false, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false, false},
};
// clang-format on

void copyText(char* target, size_t size, const std::string& text)
{
    // Cuts text that is too long and still ends it with a zero, so the fixed-size fields cannot
    // overflow. Passing the text through %s keeps percent signs in driver strings from being read
    // as formats.
    std::snprintf(target, size, "%s", text.c_str());
}

// The probe's context, kept for the first device: a context costs the driver more than any other object of
// the start-up, and the windows of the layer share one pixel format.
SDL_GLContext g_probeContext = nullptr;

// The probe: a hidden window with a context, asked once for the driver's strings and limits.
bool probe(GLInfo& info)
{
    // SDL counts the starts of a subsystem, so it is started here only if nobody has done so
    // already.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        return false;
    }
    // The flag limits this to one successful load and so one reference. A failed load does not end
    // the probe; creating the OpenGL window below then decides.
    static bool libraryHeld = false;
    if (!libraryHeld)
    {
        // Kept loaded for the whole run: unloading the driver between windows is not clean.
        libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    }
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
    {
        return false;
    }
    // Creating the context also makes it current, which the function lookup and the glGet calls
    // below depend on.
    SDL_GLContext context = createContext(window);
    if (context == nullptr)
    {
        SDL_DestroyWindow(window);
        return false;
    }
    bool ok = gl().load();
    if (ok)
    {
        auto text = [](GLenum name)
        {
            // glGetString returns null on failure, and a std::string must not be built from null.
            const auto* s = reinterpret_cast<const char*>(glGetString(name));
            return std::string(s != nullptr ? s : "");
        };
        info.vendor = text(GL_VENDOR);
        info.renderer = text(GL_RENDERER);
        info.version = text(GL_VERSION);
        // Reads the leading major and minor numbers. Text that does not start with digits leaves
        // both entries as they were.
        std::sscanf(info.version.c_str(), "%d.%d", &info.versionNumbers[0], &info.versionNumbers[1]);
        size_t mesa = info.version.find("Mesa ");
        if (mesa != std::string::npos)
        {
            int major = 0;
            int minor = 0;
            int patch = 0;
            // The offset 5 skips the word and the space after it. A text with "Mesa 1.2.3" stores
            // 1 in the third entry and 2 * 100 + 3 = 203 in the fourth; GetAdapterIdentifier packs
            // them into the low half of the driver version.
            std::sscanf(info.version.c_str() + mesa + 5, "%d.%d.%d", &major, &minor, &patch);
            info.versionNumbers[2] = major;
            info.versionNumbers[3] = minor * 100 + patch;
        }
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        info.maxTextureSize = value;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &value);
        // The stage arrays of the device have MaxStages entries and its loops run up to
        // textureUnits, so a larger driver count has to be cut. The lower bound keeps at least one
        // stage.
        info.textureUnits = std::clamp<int>(value, 1, MaxStages);
        // Reading the extensions as one string works only in a compatibility context, which
        // createContext asks for. An empty answer just leaves the optional features off.
        std::string extensions = text(GL_EXTENSIONS);
        info.s3tc = extensions.find("GL_EXT_texture_compression_s3tc") != std::string::npos;
        if (extensions.find("GL_EXT_texture_filter_anisotropic") != std::string::npos)
        {
            glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY */, &info.maxAnisotropy);
        }
        // A driver below OpenGL 3 counts as no driver at all, and Direct3DCreate9 then returns
        // null.
        ok = info.versionNumbers[0] >= 3;
    }
    // The context is released before its window goes away. It can outlive that window and be made
    // current on another one later.
    SDL_GL_MakeCurrent(window, nullptr);
    if (ok)
    {
        // Ownership moves to the global until takeProbeContext hands it on.
        g_probeContext = context;
    }
    else
    {
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return ok;
}
} // namespace

// Fills the function table once. A context should be current, since some platforms give out
// addresses only then.
bool GLFunctions::load()
{
    // This pointer is the last of the required ones and doubles as the sign that the table is
    // complete, so it should stay last in the list below.
    if (DrawElementsBaseVertex != nullptr)
    {
        return true;
    }
    bool ok = true;
    // The &= operator does not short-circuit, so after one failure the remaining lookups still run
    // and each pointer gets a definite value.
    ok &= loadOne(ActiveTexture, "glActiveTexture");
    ok &= loadOne(ClientActiveTexture, "glClientActiveTexture");
    ok &= loadOne(GenBuffers, "glGenBuffers");
    ok &= loadOne(DeleteBuffers, "glDeleteBuffers");
    ok &= loadOne(BindBuffer, "glBindBuffer");
    ok &= loadOne(BufferData, "glBufferData");
    ok &= loadOne(BufferSubData, "glBufferSubData");
    ok &= loadOne(GenFramebuffers, "glGenFramebuffers");
    ok &= loadOne(DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= loadOne(BindFramebuffer, "glBindFramebuffer");
    ok &= loadOne(FramebufferTexture2D, "glFramebufferTexture2D");
    ok &= loadOne(CheckFramebufferStatus, "glCheckFramebufferStatus");
    ok &= loadOne(BlitFramebuffer, "glBlitFramebuffer");
    ok &= loadOne(GenRenderbuffers, "glGenRenderbuffers");
    ok &= loadOne(DeleteRenderbuffers, "glDeleteRenderbuffers");
    ok &= loadOne(BindRenderbuffer, "glBindRenderbuffer");
    ok &= loadOne(RenderbufferStorage, "glRenderbufferStorage");
    ok &= loadOne(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    ok &= loadOne(CompressedTexImage2D, "glCompressedTexImage2D");
    ok &= loadOne(GetCompressedTexImage, "glGetCompressedTexImage");
    ok &= loadOne(GenSamplers, "glGenSamplers");
    ok &= loadOne(DeleteSamplers, "glDeleteSamplers");
    ok &= loadOne(BindSampler, "glBindSampler");
    ok &= loadOne(SamplerParameteri, "glSamplerParameteri");
    ok &= loadOne(SamplerParameterf, "glSamplerParameterf");
    ok &= loadOne(SamplerParameterfv, "glSamplerParameterfv");
    ok &= loadOne(ProvokingVertex, "glProvokingVertex");
    ok &= loadOne(DrawElementsBaseVertex, "glDrawElementsBaseVertex");
    // These two are optional: their result does not count, and a failed lookup leaves null, which
    // code using them has to test for.
    loadOne(ClipControl, "glClipControl");
    loadOne(GetTextureSubImage, "glGetTextureSubImage");
    if (!ok)
    {
        // Removes the completion mark. Otherwise the next call would report success although
        // another required function is missing.
        DrawElementsBaseVertex = nullptr;
    }
    return ok;
}

// One table for the whole program, created at first use. Its pointers are empty until load() has
// succeeded.
GLFunctions& gl()
{
    static GLFunctions functions;
    return functions;
}

// Returns null on failure; on success the new context is current on the window and belongs to the
// caller.
SDL_GLContext createContext(SDL_Window* window)
{
    // The window's pixel format was chosen with SDL's default attributes when it was made; the context
    // keeps them (the back buffer and its depth buffer are framebuffer objects of the device).
    SDL_GL_ResetAttributes();
    // The compatibility profile is required because the device draws with fixed-function matrices,
    // combiners and alpha test, which a core context does not have.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    return SDL_GL_CreateContext(window);
}

// Hands the context over together with its ownership. The global is cleared, so a second call
// returns null and two devices cannot receive the same context.
SDL_GLContext takeProbeContext()
{
    SDL_GLContext context = g_probeContext;
    g_probeContext = nullptr;
    return context;
}

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. Unknown formats give null, which callers have to check.
const FormatInfo* formatInfo(D3DFORMAT format)
{
    for (const FormatInfo& info : Formats)
    {
        if (info.format == format)
        {
            return &info;
        }
    }
    return nullptr;
}

// Bytes in one row of pixels, or in one row of 4x4 blocks for compressed formats, which the table
// marks with 0 bytes per pixel. Rows are not padded: D3DFMT_R8G8B8 at width 5 takes 15 bytes.
UINT formatPitch(const FormatInfo& info, UINT width)
{
    if (info.bytesPerPixel == 0)
    {
        // Partly filled blocks count in full: D3DFMT_DXT1 at width 10 needs (10 + 3) / 4 = 3
        // blocks, so 24 bytes. The minimum of one block also covers a width of 0.
        return std::max(1u, (width + 3) / 4) * static_cast<UINT>(info.blockBytes);
    }
    return width * static_cast<UINT>(info.bytesPerPixel);
}

// The number of rows that formatPitch measures, so pitch times rows is the size of a level. A
// 10x10 D3DFMT_DXT1 image has 3 block rows of 24 bytes, 72 in total.
UINT formatRows(const FormatInfo& info, UINT height)
{
    return info.bytesPerPixel == 0 ? std::max(1u, (height + 3) / 4) : height;
}

D3DFORMAT displayFormat(Uint32 sdlFormat)
{
    int bits = SDL_BITSPERPIXEL(sdlFormat);
    // SDL may count the unused byte or leave it out, so both depths are reported as the same
    // format.
    if (bits == 24 || bits == 32)
    {
        return D3DFMT_X8R8G8B8;
    }
    if (bits == 16)
    {
        return sdlFormat == SDL_PIXELFORMAT_RGB555 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    }
    return D3DFMT_UNKNOWN;
}

HRESULT Direct3D9::QueryInterface(REFIID, void** object)
{
    // The output is cleared although the query fails, so a caller that ignores the result finds
    // null and not a stray pointer.
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG Direct3D9::Release()
{
    // The count goes into a local first, because m_ref no longer exists once the object has
    // deleted itself.
    ULONG count = m_ref.release();
    if (count == 0)
    {
        delete this;
    }
    return count;
}

UINT Direct3D9::GetAdapterCount()
{
    return 1;
}

HRESULT Direct3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter >= GetAdapterCount() || identifier == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // Fields not set below read as zero, and the text fields start out empty.
    std::memset(identifier, 0, sizeof(*identifier));
    copyText(identifier->Driver, sizeof(identifier->Driver), "opengl");
    copyText(identifier->Description, sizeof(identifier->Description), m_info.vendor + " " + m_info.renderer);
    copyText(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
    const int* v = m_info.versionNumbers;
    // Each half of the version packs two 16-bit numbers. OpenGL 3.1 gives 0x00030001 in the high
    // part.
    identifier->DriverVersion.HighPart =
        static_cast<LONG>((static_cast<DWORD>(v[0]) << 16) | static_cast<DWORD>(v[1]));
    identifier->DriverVersion.LowPart = (static_cast<DWORD>(v[2]) << 16) | static_cast<DWORD>(v[3]);
    std::string vendor = m_info.vendor;
    // The PCI vendor number is derived from the driver's vendor text, with case-sensitive searches
    // tried in this order. A vendor that is not recognised gets 0.
    identifier->VendorId =
        vendor.find("NVIDIA") != std::string::npos                                             ? 0x10DE
        : (vendor.find("AMD") != std::string::npos || vendor.find("ATI") != std::string::npos) ? 0x1002
        : vendor.find("Intel") != std::string::npos                                            ? 0x8086
                                                                                               : 0;
    return D3D_OK;
}

// Builds the list anew on each call for the first display. The count and the enumeration both use
// it, so their indexes agree as long as the display's modes do not change in between.
std::vector<D3DDISPLAYMODE> Direct3D9::modes(D3DFORMAT format) const
{
    std::vector<D3DDISPLAYMODE> out;
    // SDL reports an error as a negative count, which simply skips the loop.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0 &&
            displayFormat(mode.format) == format)
        {
            out.push_back(D3DDISPLAYMODE{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                                         static_cast<UINT>(mode.refresh_rate), format});
        }
    }
    // The desktop mode is always one of the display's modes (some video drivers list none).
    SDL_DisplayMode desktop{};
    // Added only when no listed mode has the same width and height; the refresh rate is not
    // compared. It goes to the end, so the indexes of the listed modes do not move.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0 &&
        displayFormat(desktop.format) == format &&
        std::none_of(out.begin(), out.end(),
                     [&](const D3DDISPLAYMODE& m) {
                         return m.Width == static_cast<UINT>(desktop.w) &&
                                m.Height == static_cast<UINT>(desktop.h);
                     }))
    {
        out.push_back(D3DDISPLAYMODE{static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h),
                                     static_cast<UINT>(desktop.refresh_rate), format});
    }
    return out;
}

UINT Direct3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter >= GetAdapterCount())
    {
        return 0;
    }
    return static_cast<UINT>(modes(format).size());
}

HRESULT Direct3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    if (adapter >= GetAdapterCount() || displayMode == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    auto list = modes(format);
    // A format without modes is told apart from an index past the end: the first returns
    // D3DERR_NOTAVAILABLE, the second D3DERR_INVALIDCALL.
    if (list.empty())
    {
        return D3DERR_NOTAVAILABLE;
    }
    if (mode >= list.size())
    {
        return D3DERR_INVALIDCALL;
    }
    *displayMode = list[mode];
    return D3D_OK;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    if (adapter >= GetAdapterCount() || displayMode == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    SDL_DisplayMode mode{};
    // Reports the desktop's mode, not one a full-screen window may have set.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        return D3DERR_NOTAVAILABLE;
    }
    *displayMode = D3DDISPLAYMODE{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                                  static_cast<UINT>(mode.refresh_rate), displayFormat(mode.format)};
    return D3D_OK;
}

// Formats to be reported as missing although the table has them. The set is shared by the whole
// program; D3D9Hooks::setFormatAvailable changes it and supports reads it on each query.
std::set<D3DFORMAT>& hiddenFormats()
{
    static std::set<D3DFORMAT> formats;
    return formats;
}

bool Direct3D9::supports(D3DFORMAT format, DWORD usage) const
{
    const FormatInfo* info = formatInfo(format);
    if (info == nullptr || hiddenFormats().count(format) != 0)
    {
        return false;
    }
    // Block-compressed formats depend on a driver extension; the others in the table do not.
    if (info->bytesPerPixel == 0 && !m_info.s3tc)
    {
        return false;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !info->renderTarget)
    {
        return false;
    }
    // The table holds no depth formats, so a query for depth-stencil use fails whatever the
    // format.
    return (usage & D3DUSAGE_DEPTHSTENCIL) == 0;
}

HRESULT Direct3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                     DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter >= GetAdapterCount())
    {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo* adapterInfo = formatInfo(adapterFormat);
    // An adapter format that cannot be a display mode is an error in the call, reported before the
    // device type is looked at. A valid question with a negative answer gives D3DERR_NOTAVAILABLE
    // instead.
    if (adapterInfo == nullptr || !adapterInfo->display)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    // Cube and volume textures are turned down here, before the format matters.
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
    {
        return D3DERR_NOTAVAILABLE;
    }
    return supports(checkFormat, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Works from the info it is given and not from the object's own. A capability not named below
// stays at the zero of the memset, which tells the game it is absent.
void Direct3D9::fillCaps(const GLInfo& info, D3DCAPS9* caps)
{
    std::memset(caps, 0, sizeof(*caps));
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                              D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    caps->ZCmpCaps = 0xFF;
    caps->AlphaCmpCaps = 0xFF;
    caps->SrcBlendCaps = 0x1FFF;
    caps->DestBlendCaps = 0x1FFF;
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Textures of any size: the driver has non-power-of-two textures.
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps->MaxTextureWidth = static_cast<DWORD>(info.maxTextureSize);
    caps->MaxTextureHeight = static_cast<DWORD>(info.maxTextureSize);
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = static_cast<DWORD>(info.maxTextureSize);
    // The driver's limit is a float and loses its fraction here. applySampler_ clamps requests to
    // the unrounded value.
    caps->MaxAnisotropy = static_cast<DWORD>(info.maxAnisotropy);
    caps->MaxVertexW = 1e10f;
    caps->FVFCaps = 8;
    // Disable, select, modulate (1x, 2x, 4x), add, signed add (1x, 2x), subtract and the four blends.
    caps->TextureOpCaps = 0x1FFF;
    // This is the number of units that applyStages_ and applyTransforms_ walk through, so a game
    // that respects it sets no stage the draw would skip.
    caps->MaxTextureBlendStages = static_cast<DWORD>(info.textureUnits);
    caps->MaxSimultaneousTextures = static_cast<DWORD>(info.textureUnits);
    caps->MaxActiveLights = 8;
    caps->MaxPointSize = 64.f;
    caps->MaxPrimitiveCount = 0xFFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
    // Version 0 means no shaders, which leads games to the fixed-function path.
    caps->VertexShaderVersion = 0;
    caps->PixelShaderVersion = 0;
}

HRESULT Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (adapter >= GetAdapterCount() || caps == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    fillCaps(m_info, caps);
    return D3D_OK;
}

// Checks the arguments, then makes the device in two steps: the constructor, and create(), which
// can fail. The output is set to null as soon as it is known to exist, so later failures leave no
// stale pointer.
HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviourFlags,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (device == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (adapter >= GetAdapterCount() || parameters == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    DWORD processing =
        behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                          D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing flag must be set. Two together form a value equal to none of the
    // three, and no flag gives 0, so both cases are refused.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        return D3DERR_INVALIDCALL;
    }
    // The window named in the parameters wins; the focus window is the fallback. If neither
    // belongs to an SDL window there is nothing to draw into, and the call fails.
    HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
    if (Win32GetSDLWindow(window) == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    auto* made = new Device(this, window, m_info, behaviourFlags);
    HRESULT result = made->create(parameters);
    if (FAILED(result))
    {
        // A device that failed to start is given up through its reference count, and its error
        // goes to the caller unchanged.
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}
} // namespace D3D9Detail

using namespace D3D9Detail;

// Returns a new object on each successful call, which the caller must release. A mismatched SDK
// version or an unusable driver gives null.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
    {
        return nullptr;
    }
    static GLInfo info;
    static bool probed = false;
    static bool available = false;
    if (!probed)
    {
        available = probe(info);
        // Set after a failure as well, so the probe runs once and its answer holds for the rest of
        // the run. The info stays in a static and serves each later object.
        probed = true;
    }
    return available ? new Direct3D9(info) : nullptr;
}

void D3D9RegisterSystemLibrary()
{
    Win32RegisterSystemSymbol(L"d3d9.dll", "Direct3DCreate9",
                              reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&Direct3DCreate9)));
}

namespace D3D9Hooks
{
// Puts the device into the lost state on demand. The extra flag records that the loss came from
// here, and deviceReadyToReset takes it back. The pointer must come from this layer, since the
// cast is not checked.
void loseDevice(IDirect3DDevice9* device)
{
    auto* d = static_cast<Device*>(device);
    d->m_cooperation = Device::Cooperation::Lost;
    d->m_lostByHook = true;
}

void deviceReadyToReset(IDirect3DDevice9* device)
{
    auto* d = static_cast<Device*>(device);
    // Only a lost device moves on to waiting for a reset; one in another state keeps it. The hook
    // flag is cleared in either case.
    if (d->m_cooperation == Device::Cooperation::Lost)
    {
        d->m_cooperation = Device::Cooperation::NotReset;
    }
    d->m_lostByHook = false;
}

int defaultPoolResources(IDirect3DDevice9* device)
{
    return static_cast<Device*>(device)->defaultPoolResources();
}

uint64_t drawCalls(IDirect3DDevice9* device)
{
    return static_cast<Device*>(device)->m_drawCalls;
}

size_t textureLockBytes()
{
    return pageBufferBytes();
}

// Making a format available only lifts an earlier hiding. It cannot add a format the table lacks,
// and the driver and usage checks in supports still apply. Repeating a call changes nothing,
// because the set holds each format once.
void setFormatAvailable(D3DFORMAT format, bool available)
{
    if (available)
    {
        hiddenFormats().erase(format);
    }
    else
    {
        hiddenFormats().insert(format);
    }
}

bool drawsIntoWindow(IDirect3DDevice9* device)
{
    return static_cast<Device*>(device)->drawsIntoWindow();
}

bool windowPixels(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width, int& height)
{
    return static_cast<Device*>(device)->readWindow(argb, width, height);
}
} // namespace D3D9Hooks
