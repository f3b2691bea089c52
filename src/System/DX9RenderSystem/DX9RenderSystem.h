/*
 * Declares a render service that wraps a single Direct3D 9 device and hides its objects behind
 * numeric buffer handles and image pointers. Control starts with initialize, which picks the
 * adapter and checks formats, then createRenderWindow, which creates the device; drawing calls
 * need both, and finalize ends it. A change of window mode or vertical sync resets the device, so
 * the class keeps what it needs to rebuild: two presentation parameter sets and a record for each
 * buffer. A listener is told before and after a reset so that it can do the same for its own
 * resources.
 */
#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "System/RenderSystemInterface.h"
#include "Shims/D3D9/d3d9.h"
#include "System/DX9RenderSystem/DX9Texture.h"

#include <vector>

namespace Ostrel
{
// The render back-end on Direct3D 9, registered as "RenderSystem".
class DX9RenderSystem final : public ServiceBase<RenderSystemInterface>
{
public:
    DX9RenderSystem();
    ~DX9RenderSystem();

    // Creates no device, only the Direct3D object. False means that a required part or texture
    // format is missing.
    bool initialize() override;
    // Needed before destruction, since the destructor leaves the device, the Direct3D object and
    // the library alone.
    void finalize() override;
    void setRenderSystemListener(RenderSystemListener* listener) override;
    // Needs a successful initialize, whose formats it builds on, and returns false without one.
    // The definition ignores bits, fsaaType and fsaaQuality.
    bool createRenderWindow(const Resolution& resolution, int bits, bool fullscreen, HWND window,
                            bool waitForVSync, int fsaaType, int fsaaQuality) override;

    void makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) override;
    void makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) override;
    void makeProjectionPerspective(gx::mat4f& out, float fovY, float aspect, float zNear,
                                   float zFar) override;
    void makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport) override;
    void makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& at,
                              const gx::vec3f& up) override;
    void screenshot(const RenderImagePtr& image, const gx::vec4f* rect) override;
    void setProjectionMatrix(const gx::mat4f& matrix) override;
    void setModelViewMatrix(const gx::mat4f& matrix) override;
    void setWorldMatrix(const gx::mat4f& matrix) override;
    void setTextureMatrix(uint32_t stage, const gx::mat4f* matrix) override;

    // Returns a handle instead of a pointer, so the caller's value stays valid when a device reset
    // replaces the object behind it.
    uint32_t createVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, bool dynamic) override;
    void releaseVertexBuffer(uint32_t handle) override;
    void* lockVertexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags) override;
    bool unlockVertexBuffer(uint32_t handle) override;
    void setVertexBuffer(uint32_t handle) override;
    uint32_t createIndexBuffer(uint32_t indexCount, bool dynamic) override;
    void releaseIndexBuffer(uint32_t handle) override;
    void* lockIndexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags) override;
    bool unlockIndexBuffer(uint32_t handle) override;
    void setIndexBuffer(uint32_t handle) override;

    void setVertexDeclaration(uint32_t vertexSize, uint32_t declaration) override;
    RenderFragmentShaderInterface* createFragmentShader(const void* code, size_t size) override;
    void setFragmentShader(RenderFragmentShaderInterface* shader) override;
    void drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                              uint32_t vertexCount, uint32_t startIndex, uint32_t indexCount) override;

    void setTexture(uint32_t stage, const RenderImagePtr& image) override;
    void setTextureAddressing(uint32_t stage, ETextureAddressMode modeU, ETextureAddressMode modeV) override;
    void setTextureFactor(uint32_t colour) override;
    void setSrcBlendFactor(EBlendFactor factor) override;
    void setDstBlendFactor(EBlendFactor factor) override;
    void setCullMode(ECullMode mode) override;
    void setDepthBufferTestEnable(bool enable) override;
    void setDepthBufferWriteEnable(bool enable) override;
    void setDepthBufferCmpFunc(ECompareFunction function) override;
    void setFillMode(EFillMode mode) override;
    void setColorBufferWriteEnable(bool r, bool g, bool b, bool a) override;
    void setShadeType(EShadeType type) override;
    void setAlphaTestEnable(bool enable) override;
    void setAlphaBlendEnable(bool enable) override;
    void setAlphaCmpFunc(ECompareFunction function, uint8_t reference) override;
    void setLightingEnable(bool enable) override;
    void setTextureStageColorOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                ETextureArgument argument2) override;
    void setTextureStageAlphaOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                ETextureArgument argument2) override;
    void setTextureStageTexCoordIndex(uint32_t stage, uint32_t index) override;
    void setTextureStageFilter(uint32_t stage, ETextureFilterType filterType, ETextureFilter filter) override;

    RenderImagePtr createImage(uint32_t width, uint32_t height, uint32_t channels,
                               PixelFormat format) override;
    RenderImagePtr createDynamicImage(uint32_t width, uint32_t height, uint32_t channels,
                                      PixelFormat format) override;
    RenderImagePtr createRenderTargetImage(uint32_t width, uint32_t height, uint32_t channels,
                                           PixelFormat format) override;

    bool beginScene() override;
    void endScene() override;
    void swapBuffers() override;
    void clearFrameBuffer(uint32_t types, uint32_t colour, float depth, uint32_t stencil) override;
    void setViewport(const Viewport& viewport) override;
    // Resets the device, so the listener has to give up and rebuild its resources. It returns
    // nothing: a failure shows only in the log.
    void changeWindowMode(const Resolution& resolution, bool fullscreen) override;
    bool setRenderTarget(const RenderImagePtr& target, bool clear) override;
    // Does nothing here, as the back buffer size changes only through changeWindowMode.
    void onWindowMovedOrResized() override {}
    void onWindowClose() override {}
    // Causes a full device reset, even when the value is the same as before.
    void setVSync(bool vsync) override;
    void clear(uint32_t colour) override;
    // Usable once initialize has stored the desktop format, with no need for a device.
    bool supportTextureFormat(PixelFormat format) override;
    void onWindowChangeFullscreenPrepare() override {}

    // The Direct3D format of a pixel format (D3DFMT_UNKNOWN for none).
    static D3DFORMAT toD3DFormat(PixelFormat format);
    // The device, for tests of the layer underneath.
    IDirect3DDevice9* getDevice() const { return m_pD3DDevice; }

private:
    // One transform set on the device, with the operation's names for its log lines.
    void setTransform_(D3DTRANSFORMSTATETYPE state, const gx::mat4f& matrix, const char* operation,
                       const char* failedName);
    // One buffer of either kind: the arguments it was created with (kept to create it again after a device
    // reset) and the device object. `stride` is the vertex size for vertex buffers, 0 for index buffers;
    // `format` is the FVF of a vertex buffer or the D3DFORMAT of an index buffer.
    template <class TBuffer> struct BufferRecord
    {
        // The key by which the table is sorted; it stays the same when the device object is
        // created again.
        uint32_t handle;
        uint32_t length;
        uint32_t stride;
        DWORD usage;
        DWORD format;
        // Default-pool resources must be released before a device reset.
        D3DPOOL pool;
        // The one field tied to the present device; the others describe how to build it again.
        TBuffer* buffer;
    };
    // The buffers of one kind, sorted by handle. Handles come from the kind's own counter: the first is 1
    // and none is given twice.
    template <class TBuffer> struct BufferTable
    {
        std::vector<BufferRecord<TBuffer>> records;
        // The last handle given. It starts at 0, which leaves 0 free to mean no buffer.
        uint32_t handleCounter = 0;
        // The handle of the buffer now set on the device, or 0 for none. releaseResources_ uses it
        // to decide whether anything has to be unbound.
        uint32_t current = 0;
    };
    using VertexBufferTable = BufferTable<IDirect3DVertexBuffer9>;
    using IndexBufferTable = BufferTable<IDirect3DIndexBuffer9>;
    // The names and log texts of one buffer kind (defined with the buffer operations).
    struct BufferKind;
    static const BufferKind s_vertexBufferKind;
    static const BufferKind s_indexBufferKind;

    // Runs after both device creation and reset. It must not run twice without releaseResources_
    // in between, or the reference to the old screen surface would be lost.
    bool initLost_();
    // Has to succeed before Reset or the release of the device. It ends by telling the listener
    // that the device is lost.
    bool releaseResources_();
    // Releases, resets and rebuilds with the parameters m_d3dpp points at, so those must be up to
    // date before the call.
    bool restore_();
    // Wraps restore_ and first renews the windowed back buffer format from the desktop.
    bool resetDevice_();
    HRESULT d3dCreateTexture_(uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
                              PixelFormat format, D3DPOOL pool, IDirect3DTexture9** texture);
    // Takes channels by reference, so the caller's count can change along with the format that is
    // returned.
    PixelFormat choosePixelFormat_(uint32_t& channels, PixelFormat format) const;
    RenderImagePtr makeImage_(IDirect3DTexture9* texture, uint32_t channels, PixelFormat format,
                              const char* operation);
    HRESULT loadSurfaceFromSurface_(IDirect3DSurface9* destination, const RECT* destinationRect,
                                    IDirect3DSurface9* source, const RECT* sourceRect);
    bool validStage_(uint32_t stage, const char* operation) const;
    // The buffer functions are templates over the Direct3D buffer type, so vertex and index
    // buffers share one implementation and differ in the table and kind passed in.
    template <class TBuffer>
    uint32_t createBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint64_t length,
                           uint32_t stride, DWORD format, bool dynamic);
    template <class TBuffer>
    void releaseBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle);
    template <class TBuffer>
    void* lockBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle, uint32_t offset,
                      uint32_t size, uint32_t flags);
    template <class TBuffer>
    bool unlockBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle);
    template <class TBuffer>
    void setBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle);
    // Called by initLost_ for both tables; a false result makes the whole restore fail.
    template <class TBuffer> bool recreateBuffers_(BufferTable<TBuffer>& table);
    // Static because it works on the table alone and needs no device.
    template <class TBuffer> static void releaseDeviceBuffers_(BufferTable<TBuffer>& table);

    // Not owned, and null when nobody listens.
    RenderSystemListener* m_listener = nullptr;
    // Freed last in finalize, after the objects whose code it holds.
    HMODULE m_hd3d9 = nullptr;
    Resolution m_windowResolution;
    bool m_fullscreen = false;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pD3DDevice = nullptr;
    // The device's own back buffer, held with a counted reference between initLost_ and
    // releaseResources_. It is what rendering returns to when a target texture is dropped, and it
    // must be released before each reset.
    IDirect3DSurface9* m_screenSurface = nullptr;
    // Filled in once by initialize for the chosen adapter and device type.
    D3DCAPS9 m_caps{};
    // The windowed and full screen sets are kept side by side, so that a mode switch only moves
    // m_d3dpp. The windowed format follows the desktop, while the full screen one stays as
    // initialize found it.
    D3DPRESENT_PARAMETERS m_d3dppW{};
    D3DPRESENT_PARAMETERS m_d3dppFS{};
    // Points at one of the two sets above and owns nothing. It is null until createRenderWindow,
    // so test it or the device before reading through it.
    D3DPRESENT_PARAMETERS* m_d3dpp = nullptr;
    // A counted reference that keeps the target texture alive while it is set. It is dropped
    // before a reset and in the destructor.
    Tolvex::intrusive_ptr<DX9RenderTexture> m_currentRenderTarget;
    // Adapter and device type belong together: initialize replaces both when it finds the marked
    // adapter.
    UINT m_adapterToUse = D3DADAPTER_DEFAULT;
    D3DDEVTYPE m_deviceType = D3DDEVTYPE_HAL;
    Viewport m_viewport;

    VertexBufferTable m_vertexBuffers;
    IndexBufferTable m_indexBuffers;
    // One entry per texture stage, as plain pointers without ownership here. They are cleared
    // together with the device's stages before a reset, so that none points at a texture from
    // before it.
    IDirect3DBaseTexture9* m_textures[8] = {};

    // Both pools are declared after m_currentRenderTarget and so are destroyed before it, which is
    // why the destructor resets that pointer by hand.
    FactoryPool<DX9Texture, 128> m_factoryDX9Texture;
    FactoryPool<DX9RenderTexture, 4> m_factoryDX9RenderTexture;

    bool m_waitForVSync = false;
    // Always true after a successful initialize, which fails without A8; m_supportR8G8B8 may be
    // false, as that format is optional.
    bool m_supportA8 = false;
    bool m_supportR8G8B8 = false;
};

// Returns false only for a null out. The object must be given back through destroyDX9RenderSystem,
// which deletes it as its real type.
bool createDX9RenderSystem(RenderSystemInterface** out);
void destroyDX9RenderSystem(RenderSystemInterface* system);
} // namespace Ostrel
