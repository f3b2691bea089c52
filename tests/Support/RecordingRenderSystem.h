#pragma once

// A render system that draws nothing and records every call with its arguments as one line of text, so
// tests can compare what the engine sent with a small committed trace. Buffers and images are plain
// memory: buffer handles count from 1; an image's rows are padded beyond its pixels (compressed formats
// are kept as rows of 4 x 4 blocks) and every byte starts as a marker, so bytes nobody wrote show. Each
// creation and lock can be made to fail, and the 3-channel format choice can take either branch.

#include "Kernel/Core/Factory.h"
#include "System/RenderSystemInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
class RecordingRenderSystem;

// One image in memory.
class RecordingImage final : public RenderImageInterface
{
public:
    static constexpr uint8_t Marker = 0xCD;
    static constexpr uint32_t RowPadding = 16;

    void setup(RecordingRenderSystem* system, uint32_t id, uint32_t width, uint32_t height, uint32_t channels,
               PixelFormat format, const char* kind);

    uint32_t getHWWidth() const override { return m_width; }
    uint32_t getHWHeight() const override { return m_height; }
    uint32_t getHWChannels() const override { return m_channels; }
    PixelFormat getHWPixelFormat() const override { return m_format; }
    void* lock(int* pitch, const Rect& rect, bool readOnly) override;
    void unlock() override;

    uint32_t id() const { return m_id; }
    int pitch() const { return m_pitch; }
    // Rows of pixels, or rows of blocks for compressed formats.
    uint32_t rows() const { return m_rows; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    bool locked() const { return m_locked; }
    const char* kind() const { return m_kind; }

protected:
    bool _destroy() override;

private:
    RecordingRenderSystem* m_system = nullptr;
    uint32_t m_id = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_channels = 0;
    PixelFormat m_format = PF_UNKNOWN;
    int m_pitch = 0;
    uint32_t m_rows = 0;
    uint32_t m_blockBytes = 0;
    bool m_locked = false;
    const char* m_kind = "";
    std::vector<uint8_t> m_bytes;
};

class RecordingRenderSystem final : public ServiceBase<RenderSystemInterface>
{
public:
    // Images above this edge are refused, as a device refuses textures above its maximum size.
    static constexpr uint32_t MaxImageSize = 8192;

    RecordingRenderSystem();
    ~RecordingRenderSystem();

    // The recorded lines, in call order.
    const std::vector<std::string>& calls() const { return m_calls; }
    // The lines joined with newlines (each line ends with one).
    std::string trace() const;
    void clearCalls() { m_calls.clear(); }
    // Lines are kept only while recording is on.
    void setRecording(bool recording) { m_recording = recording; }
    void note(const std::string& line);

    // Failure switches: the next matching operations fail while the counter is above 0 (-1: always).
    int failCreateWindow = 0;
    int failCreateImage = 0;
    int failCreateVertexBuffer = 0;
    int failCreateIndexBuffer = 0;
    int failLockVertexBuffer = 0;
    int failLockIndexBuffer = 0;
    int failUnlockVertexBuffer = 0;
    int failUnlockIndexBuffer = 0;
    int failLockImage = 0;
    // Whether a 24-bit format exists: with it PF 0 and 3 channels give 3-byte pixels, without it 4.
    bool support24Bit = true;
    bool beginSceneAnswer = true;

    RenderSystemListener* listener() const { return m_listener; }
    // Tells the listener of a lost device, then of its restoration; answers the listener's answer.
    void loseDevice();
    bool restoreDevice();

    // Memory of a buffer by handle (null for none).
    std::vector<uint8_t>* vertexBufferMemory(uint32_t handle);
    std::vector<uint8_t>* indexBufferMemory(uint32_t handle);
    uint32_t liveImages() const { return m_liveImages; }
    bool anyBufferLocked() const;

    bool initialize() override;
    void finalize() override;
    void setRenderSystemListener(RenderSystemListener* listener) override;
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
    void changeWindowMode(const Resolution& resolution, bool fullscreen) override;
    bool setRenderTarget(const RenderImagePtr& target, bool clear) override;
    void onWindowMovedOrResized() override;
    void onWindowClose() override;
    void setVSync(bool vsync) override;
    void clear(uint32_t colour) override;
    bool supportTextureFormat(PixelFormat format) override;
    void onWindowChangeFullscreenPrepare() override;

private:
    friend class RecordingImage;

    struct Buffer
    {
        std::vector<uint8_t> memory;
        bool locked = false;
    };

    void record_(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static bool take_(int& counter);
    RenderImagePtr makeImage_(const char* kind, uint32_t width, uint32_t height, uint32_t channels,
                              PixelFormat format);
    void* lockBuffer_(std::map<uint32_t, Buffer>& buffers, const char* name, int& fail, uint32_t handle,
                      uint32_t offset, uint32_t size, uint32_t flags);
    bool unlockBuffer_(std::map<uint32_t, Buffer>& buffers, const char* name, int& fail, uint32_t handle);

    std::vector<std::string> m_calls;
    bool m_recording = true;
    RenderSystemListener* m_listener = nullptr;
    std::map<uint32_t, Buffer> m_vertexBuffers;
    std::map<uint32_t, Buffer> m_indexBuffers;
    uint32_t m_vertexHandles = 0;
    uint32_t m_indexHandles = 0;
    uint32_t m_imageIds = 0;
    uint32_t m_liveImages = 0;

    class ImageFactory final : public Factory
    {
    protected:
        Factorable* _createObject() override { return new RecordingImage(); }
        void _destroyObject(Factorable* object) override { delete static_cast<RecordingImage*>(object); }
    };
    ImageFactory m_imageFactory;
};

// The text of a matrix in trace lines: "I" for the identity, else its 16 values.
std::string traceMatrix(const gx::mat4f& matrix);
} // namespace Ostrel::Tests
