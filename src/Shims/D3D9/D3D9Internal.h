#pragma once

// Objects of the Direct3D 9 layer. One OpenGL context per device, made on the device window by SDL.
// The back buffer is the window's own framebuffer whenever it has the window's size and pixel format: the
// frame is drawn straight into the window, and Present only swaps. Otherwise (a back buffer of another
// size or format than the window's, a swap effect that keeps the back buffer) it is a framebuffer object
// that Present copies onto the window. Render targets are framebuffer objects. Framebuffer objects have
// row 0 at the top of the image, so surfaces read back and textures rendered into have Direct3D's row
// order. The window's rows run bottom-up: it is drawn with an upper-left clip origin, which turns the
// image (with its rasterisation rules and winding) over exactly as the top-down row order does.

#include "Shims/D3D9/d3d9.h"

#include <SDL2/SDL.h>

#define GL_GLEXT_LEGACY 1
#include <GL/gl.h>
#undef GL_GLEXT_LEGACY
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace D3D9Detail
{
// OpenGL entry points beyond 1.1, taken from the driver once a context exists.
struct GLFunctions
{
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    void (*ClientActiveTexture)(GLenum) = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D = nullptr;
    PFNGLGETCOMPRESSEDTEXIMAGEPROC GetCompressedTexImage = nullptr;
    PFNGLGENSAMPLERSPROC GenSamplers = nullptr;
    PFNGLDELETESAMPLERSPROC DeleteSamplers = nullptr;
    PFNGLBINDSAMPLERPROC BindSampler = nullptr;
    PFNGLSAMPLERPARAMETERIPROC SamplerParameteri = nullptr;
    PFNGLSAMPLERPARAMETERFPROC SamplerParameterf = nullptr;
    PFNGLSAMPLERPARAMETERFVPROC SamplerParameterfv = nullptr;
    PFNGLDRAWELEMENTSBASEVERTEXPROC DrawElementsBaseVertex = nullptr;
    PFNGLPROVOKINGVERTEXPROC ProvokingVertex = nullptr;
    // Optional (OpenGL 4.5, ARB_clip_control): null when the driver lacks it.
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;
    // Optional (OpenGL 4.5, ARB_get_texture_sub_image): null when the driver lacks it.
    PFNGLGETTEXTURESUBIMAGEPROC GetTextureSubImage = nullptr;

    bool load();
};
GLFunctions& gl();

// What the OpenGL driver offers, found once with a probe context.
struct GLInfo
{
    std::string vendor;
    std::string renderer;
    std::string version;
    int versionNumbers[4] = {};
    int maxTextureSize = 2048;
    int textureUnits = 1;
    float maxAnisotropy = 1.f;
    bool s3tc = false;
};

// Makes an OpenGL context on a window with the layer's attributes (compatibility profile).
SDL_GLContext createContext(SDL_Window* window);
// The context the driver was probed with, once: the first device takes it in place of making one of its
// own (null afterwards, or when the probe kept none).
SDL_GLContext takeProbeContext();

// How a Direct3D format is held in OpenGL.
struct FormatInfo
{
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    int bytesPerPixel; // 0 for block-compressed formats
    int blockBytes;    // bytes per 4x4 block of a compressed format
    bool renderTarget; // usable as a render target
    bool display;      // a display (adapter) format
};
const FormatInfo* formatInfo(D3DFORMAT format);
// Bytes of one row of a surface (of blocks, for a compressed format), and the number of rows.
UINT formatPitch(const FormatInfo& info, UINT width);
UINT formatRows(const FormatInfo& info, UINT height);

class Direct3D9;
class Device;
class Texture;

// Memory in pages of its own mapping: zero when made, given back to the system when released, whatever
// the heap would keep for reuse; pages never written cost no resident memory. Holds what a lock of a
// texture level hands out. A mapping of 2 MiB or more starts on a 2 MiB boundary and asks for huge pages,
// so that a lock of a large level takes a few page faults rather than one for each 4 KiB page.
class PageBuffer
{
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    PageBuffer& operator=(PageBuffer&&) = delete;
    ~PageBuffer() { release(); }
    // Maps `size` zero bytes (after releasing what it held); false when the system refuses.
    bool allocate(size_t size);
    void release();
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
// Bytes held by every page buffer of the layer at this moment.
size_t pageBufferBytes();
// Whether a lock's rectangle (null: the whole surface) lies inside a surface of the size.
bool validRect(const RECT* rect, UINT width, UINT height);

// Reference counting shared by every object of the layer.
class RefCount
{
public:
    ULONG addRef() { return ++m_count; }
    ULONG release() { return --m_count; }
    ULONG count() const { return m_count; }

private:
    ULONG m_count = 1;
};

// Common part of the resources: the device that made them (null once it is gone) and its pool.
class ResourceBase
{
public:
    ResourceBase(Device* device, D3DPOOL pool);
    virtual ~ResourceBase();
    // The device is going away: its OpenGL objects go with its context.
    virtual void orphan_() { m_device = nullptr; }
    Device* device() const { return m_device; }
    D3DPOOL pool() const { return m_pool; }

protected:
    Device* m_device;
    D3DPOOL m_pool;
};

class Surface final : public IDirect3DSurface9
{
public:
    enum class Kind
    {
        TextureLevel,
        BackBuffer,
        Plain
    };

    // A level of a texture: counted with the texture.
    Surface(Texture* texture, UINT level);
    // The back buffer of a device, or a plain surface in system memory.
    Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return m_kind; }
    Texture* texture() const { return m_texture; }
    UINT level() const { return m_level; }
    UINT width() const;
    UINT height() const;
    D3DFORMAT format() const;
    bool isRenderTarget() const;
    // The framebuffer object to draw into or read from (0 when the surface is none).
    GLuint framebuffer() const;
    uint8_t* memory() { return m_memory.data(); }
    UINT pitch() const { return m_pitch; }
    void orphan() { m_device = nullptr; }
    Device* device() const;
    ~Surface() = default;

private:
    friend class Device;

    Kind m_kind;
    Texture* m_texture = nullptr;
    UINT m_level = 0;
    Device* m_device = nullptr;
    RefCount m_ref;
    UINT m_width = 0;
    UINT m_height = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    D3DPOOL m_pool = D3DPOOL_DEFAULT;
    UINT m_pitch = 0;
    std::vector<uint8_t> m_memory;
    bool m_locked = false;
    std::unique_ptr<ResourceBase> m_tracking;
};

class Texture final : public IDirect3DTexture9, public ResourceBase
{
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo& format,
            D3DPOOL pool);
    bool create();

    HRESULT QueryInterface(REFIID, void** object) override;
    ULONG AddRef() override { return m_ref.addRef(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    void orphan_() override;
    GLuint name() const { return m_texture; }
    GLuint framebuffer() const { return m_framebuffer; }
    DWORD usage() const { return m_usage; }
    const FormatInfo& format() const { return m_format; }
    UINT levelWidth(UINT level) const { return m_levels[level].width; }
    UINT levelHeight(UINT level) const { return m_levels[level].height; }

private:
    ~Texture() override;
    // A level lives in OpenGL only; a lock gets a copy of it in `lock` (the locked rectangle read back from
    // OpenGL unless the lock discards it or nothing was put in the level yet), the rectangle uploaded at
    // unlock and the copy then given back.
    struct Level
    {
        UINT width;
        UINT height;
        UINT pitch;
        size_t size;
        PageBuffer lock;
        bool locked = false;
        bool readOnly = false;
        // Whether OpenGL holds the level's contents; until then they read as zero, as Direct3D's do.
        bool defined = false;
        RECT rect = {0, 0, 0, 0};
        std::unique_ptr<Surface> surface;
    };
    void upload_(UINT level, const RECT& rect);
    bool readBack_(UINT level, const RECT& rect);
    bool readBackWide_(UINT level, const RECT& rect);
    // A 24-bit level, held by OpenGL in four bytes a texel.
    bool wide_() const { return m_format.format == D3DFMT_R8G8B8; }

    RefCount m_ref;
    DWORD m_usage;
    FormatInfo m_format;
    std::vector<Level> m_levels;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
};

template <class Interface, class Desc> class Buffer final : public Interface, public ResourceBase
{
public:
    Buffer(Device* device, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool, bool index);
    bool create();

    HRESULT QueryInterface(REFIID, void** object) override;
    ULONG AddRef() override { return m_ref.addRef(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return m_index ? D3DRTYPE_INDEXBUFFER : D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* desc) override;

    void orphan_() override;
    // The OpenGL buffer for a draw, holding the contents the buffer was made with and everything unlocked
    // since.
    GLuint drawName();
    UINT length() const { return m_length; }
    DWORD formatOrFvf() const { return m_formatOrFvf; }
    const uint8_t* data() const { return m_data.get(); }

private:
    struct FreeBytes
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };

    ~Buffer() override;
    // OpenGL's storage, made with the whole copy.
    void uploadAll_();

    RefCount m_ref;
    UINT m_length;
    DWORD m_usage;
    DWORD m_formatOrFvf;
    bool m_index;
    // The buffer's bytes, zero until written; zeroed by the heap, so pages of a large buffer that no lock
    // writes are never touched.
    std::unique_ptr<uint8_t[], FreeBytes> m_data;
    GLuint m_buffer = 0;
    // OpenGL's storage is made when the buffer is first unlocked or drawn from, with the whole copy: a buffer
    // made and not yet used costs OpenGL nothing.
    bool m_uploaded = false;
    bool m_locked = false;
    bool m_discard = false;
    UINT m_lockOffset = 0;
    UINT m_lockSize = 0;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

constexpr int MaxStages = 8;

class Device final : public IDirect3DDevice9
{
public:
    Device(Direct3D9* direct3d, HWND window, const GLInfo& info, DWORD behaviour);
    HRESULT create(D3DPRESENT_PARAMETERS* parameters);

    HRESULT QueryInterface(REFIID, void** object) override;
    ULONG AddRef() override { return m_ref.addRef(); }
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;

    // Makes the device's context current; false when its window is gone.
    bool makeCurrent();
    void track(ResourceBase* resource);
    void untrack(ResourceBase* resource);
    int defaultPoolResources() const;
    // Restores the framebuffer binding of the current render target (after a resource changed it).
    void rebindRenderTarget();
    // Whether the back buffer is the window's framebuffer at this moment.
    bool drawsIntoWindow() const { return m_direct; }
    // What the window shows (its front buffer), top row first; false when the window cannot be read.
    bool readWindow(std::vector<uint32_t>& argb, int& width, int& height);
    GLuint whiteTexture() const { return m_whiteTexture; }
    const GLInfo& info() const { return m_info; }

    enum class Cooperation
    {
        Operational,
        Lost,
        NotReset
    };
    Cooperation m_cooperation = Cooperation::Operational;
    bool m_lostByHook = false;
    uint64_t m_drawCalls = 0;

private:
    // What the window's own framebuffer holds, read once from OpenGL when the context is made.
    struct WindowFormat
    {
        GLint red = 0;
        GLint green = 0;
        GLint blue = 0;
        GLint alpha = 0;
        GLint depth = 0;
        GLint stencil = 0;
        GLint sampleBuffers = 0;
        bool doubleBuffered = false;
        // A window nobody sees (SDL's offscreen driver draws into memory): single buffering shows no
        // half-drawn frame there.
        bool unseen = false;
    };

    ~Device();
    HRESULT applyParameters_(const D3DPRESENT_PARAMETERS& parameters);
    // Whether the window's framebuffer can be the back buffer of the parameters now: the same size as the
    // window's drawable area, the same channels (and depth and stencil, when asked), no multisampling, a
    // swap effect that leaves the back buffer undefined after Present, a double-buffered or unseen window,
    // and a driver with clip control.
    bool windowHolds_(const D3DPRESENT_PARAMETERS& parameters) const;
    // Makes the framebuffer object (with its depth and stencil buffer when asked) that stands for the back
    // buffer; false when OpenGL cannot complete it.
    bool makeOffscreenBuffer_(const D3DPRESENT_PARAMETERS& parameters);
    void releaseOffscreenBuffer_();
    // Puts the back buffer where the window allows it now (its framebuffer, or the framebuffer object).
    // When it moves and `keep` is set, what it holds is copied to its new place.
    void placeBackBuffer_(bool keep);
    // The framebuffer that stands for the back buffer: 0 (the window's) or the framebuffer object.
    GLuint backFramebuffer_() const { return m_direct ? 0 : m_backFramebuffer; }
    // Whether the current render target's rows run top-down in OpenGL's storage (a framebuffer object);
    // the window's run bottom-up, and its viewport, scissor and read-backs count rows from the bottom.
    bool targetTopDown_() const { return !m_direct || m_renderTarget != m_backBuffer; }
    // Sets OpenGL's viewport from the Direct3D one, in the row order of the current render target.
    void applyViewport_();
    void resetState_();
    void applyRenderStates_();
    void applyTransforms_();
    void applyStages_();
    void applySampler_(DWORD stage);
    bool setupArrays_(int& texCoordSets);
    void releaseBindings_();
    Surface* currentTarget_() const { return m_renderTarget; }
    UINT targetWidth_() const;
    UINT targetHeight_() const;

    RefCount m_ref;
    Direct3D9* m_direct3d;
    HWND m_window;
    SDL_Window* m_sdlWindow = nullptr;
    SDL_GLContext m_context = nullptr;
    GLInfo m_info;
    [[maybe_unused]] DWORD m_behaviour;
    D3DPRESENT_PARAMETERS m_parameters{};

    Surface* m_backBuffer = nullptr;
    WindowFormat m_windowFormat;
    bool m_direct = false;
    // Whether a clear or a draw went into the back buffer since the last Present or reset.
    bool m_backBufferDrawn = false;
    GLuint m_backTexture = 0;
    GLuint m_backFramebuffer = 0;
    GLuint m_depthBuffer = 0;
    Surface* m_renderTarget = nullptr;
    GLuint m_whiteTexture = 0;
    GLuint m_samplers[MaxStages] = {};
    bool m_inScene = false;

    std::set<ResourceBase*> m_resources;

    std::array<DWORD, 256> m_renderStates{};
    DWORD m_stageStates[MaxStages][33] = {};
    DWORD m_samplerStates[MaxStages][14] = {};
    bool m_renderStatesDirty = true;
    bool m_stagesDirty = true;
    bool m_samplerDirty[MaxStages] = {};
    Texture* m_textures[MaxStages] = {};
    D3DMATRIX m_world{};
    D3DMATRIX m_view{};
    D3DMATRIX m_projection{};
    D3DMATRIX m_textureMatrices[MaxStages] = {};
    bool m_transformsDirty = true;
    D3DVIEWPORT9 m_viewport{};
    DWORD m_fvf = 0;
    VertexBuffer* m_stream = nullptr;
    UINT m_streamOffset = 0;
    UINT m_streamStride = 0;
    IndexBuffer* m_indices = nullptr;
};

class Direct3D9 final : public IDirect3D9
{
public:
    explicit Direct3D9(const GLInfo& info) : m_info(info) {}

    HRESULT QueryInterface(REFIID, void** object) override;
    ULONG AddRef() override { return m_ref.addRef(); }
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    // Whether OpenGL holds the format for the usage (textures of the device).
    bool supports(D3DFORMAT format, DWORD usage) const;
    const GLInfo& info() const { return m_info; }
    // The display modes of an adapter format, in the order SDL lists them.
    std::vector<D3DDISPLAYMODE> modes(D3DFORMAT format) const;
    static void fillCaps(const GLInfo& info, D3DCAPS9* caps);

private:
    ~Direct3D9() = default;
    RefCount m_ref;
    GLInfo m_info;
};

// D3DFMT of an SDL display mode (X8R8G8B8 for 24 and 32 bits, R5G6B5 for 16), UNKNOWN for others.
D3DFORMAT displayFormat(Uint32 sdlFormat);
} // namespace D3D9Detail
