/*
 * Declares the contract between the render service and a back-end; the work is done in the class
 * that implements it. Resources come from the create calls: buffers as integer handles, images as
 * counted pointers, a fragment shader as a plain pointer. A draw takes its input from what was set
 * before it, so matrices, buffers, declaration, shader, textures and render states go in ahead of
 * drawIndexedPrimitive. Draws belong between beginScene and endScene, and swapBuffers then shows
 * the frame. A listener hears when device resources are lost and restored.
 */
#pragma once

// The render back-end as the render service sees it: matrices, vertex and index buffers known by integer
// handles (from 1, never reused, 0 for none), render states in the engine's own small enumerations,
// images and render targets, and the frame.

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/PixelFormat.h"
#include "Kernel/Values/Rect.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Viewport.h"
#include "Shims/Win32/Win32Base.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// Names the test between an incoming value and the stored or reference one, for depth and alpha
// alike. Zero is CMPF_ALWAYS_FAIL, so a zeroed field rejects everything rather than switching the
// test off.
enum ECompareFunction : uint32_t
{
    CMPF_ALWAYS_FAIL = 0,
    CMPF_ALWAYS_PASS = 1,
    CMPF_LESS = 2,
    CMPF_LESS_EQUAL = 3,
    CMPF_EQUAL = 4,
    CMPF_NOT_EQUAL = 5,
    CMPF_GREATER_EQUAL = 6,
    CMPF_GREATER = 7
};

// A blend sums source times its factor and destination times its factor. With BF_SOURCE_ALPHA and
// BF_ONE_MINUS_SOURCE_ALPHA, a source alpha of 0.25 gives a quarter of the new colour and three
// quarters of the old. Zero here is BF_ONE, not BF_ZERO.
enum EBlendFactor : uint32_t
{
    BF_ONE = 0,
    BF_ZERO = 1,
    BF_DEST_COLOUR = 2,
    BF_SOURCE_COLOUR = 3,
    BF_ONE_MINUS_DEST_COLOUR = 4,
    BF_ONE_MINUS_SOURCE_COLOUR = 5,
    BF_DEST_ALPHA = 6,
    BF_SOURCE_ALPHA = 7,
    BF_ONE_MINUS_DEST_ALPHA = 8,
    BF_ONE_MINUS_SOURCE_ALPHA = 9
};

enum ECullMode : uint32_t
{
    CM_CULL_NONE = 0,
    CM_CULL_CLOCKWISE = 1,
    CM_CULL_ANTICLOCKWISE = 2
};

enum EFillMode : uint32_t
{
    FM_POINT = 0,
    FM_WIREFRAME = 1,
    FM_SOLID = 2
};

enum EShadeType : uint32_t
{
    SHT_FLAT = 0,
    SHT_GOURAUD = 1,
    SHT_PHONG = 2
};

// For a coordinate of 1.25, clamp samples at 1, wrap at 0.25 and mirror at 0.75.
enum ETextureAddressMode : uint32_t
{
    TAM_CLAMP = 0,
    TAM_WRAP = 1,
    TAM_MIRROR = 2
};

enum ETextureOp : uint32_t
{
    TOP_DISABLE = 0,
    TOP_SELECTARG1 = 1,
    TOP_SELECTARG2 = 2,
    TOP_MODULATE = 3,
    TOP_ADD = 4,
    TOP_SUBSTRACT = 5
};

// TARG_CURRENT is the result of the stage before; TARG_TFACTOR is the one colour given to
// setTextureFactor.
enum ETextureArgument : uint32_t
{
    TARG_CURRENT = 0,
    TARG_DIFFUSE = 1,
    TARG_SPECULAR = 2,
    TARG_TEXTURE = 3,
    TARG_TFACTOR = 4
};

// Each case has its own filter, so linear filtering within and between mip levels takes three
// setTextureStageFilter calls.
enum ETextureFilterType : uint32_t
{
    TFT_MAGNIFICATION = 0,
    TFT_MINIFICATION = 1,
    TFT_MIPMAP = 2
};

enum ETextureFilter : uint32_t
{
    TF_NONE = 0,
    TF_POINT = 1,
    TF_LINEAR = 2,
    TF_ANISOTROPIC = 3,
    TF_FLATCUBIC = 4,
    TF_GAUSSIANCUBIC = 5
};

// The type decides how many primitives the indices make: six give two triangles as a list but four
// as a strip or fan.
enum EPrimitiveType : uint32_t
{
    PT_POINTLIST = 0,
    PT_LINELIST = 1,
    PT_LINESTRIP = 2,
    PT_TRIANGLELIST = 3,
    PT_TRIANGLESTRIP = 4,
    PT_TRIANGLEFAN = 5
};

// Bits of clearFrameBuffer's types.
enum EFrameBufferType : uint32_t
{
    // Separate bits combine by OR: colour and depth make 3, all three make 7.
    FBT_COLOR = 1,
    FBT_DEPTH = 2,
    FBT_STENCIL = 4
};

// A reference-counted texture made by the render system.
class RenderImageInterface : public FactorablePtr
{
public:
    virtual uint32_t getHWWidth() const = 0;
    virtual uint32_t getHWHeight() const = 0;
    virtual uint32_t getHWChannels() const = 0;
    virtual PixelFormat getHWPixelFormat() const = 0;
    // The bits of the rectangle and its pitch, or null; unlock() ends the lock.
    virtual void* lock(int* pitch, const Rect& rect, bool readOnly) = 0;
    virtual void unlock() = 0;

protected:
    // Protected, so an image cannot be deleted through this interface; it goes when its references
    // do.
    ~RenderImageInterface() = default;
};

using RenderImagePtr = Tolvex::intrusive_ptr<RenderImageInterface>;

// A fragment shader made by the render system; owned (and deleted) by the caller.
class RenderFragmentShaderInterface
{
public:
    // Public and virtual, unlike the image's, because the caller deletes the shader through this
    // type.
    virtual ~RenderFragmentShaderInterface() = default;
};

// Told when the device's resources are lost and when they are back.
class RenderSystemListener
{
public:
    virtual void onRenderSystemDeviceLost() = 0;
    virtual bool onRenderSystemDeviceRestored() = 0;

protected:
    ~RenderSystemListener() = default;
};

class RenderSystemInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    virtual void finalize() = 0;
    virtual void setRenderSystemListener(RenderSystemListener* listener) = 0;
    // `bits` and the last two values are not used by every back-end.
    virtual bool createRenderWindow(const Resolution& resolution, int bits, bool fullscreen, HWND window,
                                    bool waitForVSync, int fsaaType, int fsaaQuality) = 0;

    virtual void makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear,
                                          float zFar) = 0;
    virtual void makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) = 0;
    virtual void makeProjectionPerspective(gx::mat4f& out, float fovY, float aspect, float zNear,
                                           float zFar) = 0;
    virtual void makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport) = 0;
    virtual void makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& at,
                                      const gx::vec3f& up) = 0;

    // Copies the back buffer (or the rectangle x, y, z, w as left, top, right, bottom of it) into an image.
    virtual void screenshot(const RenderImagePtr& image, const gx::vec4f* rect) = 0;

    virtual void setProjectionMatrix(const gx::mat4f& matrix) = 0;
    virtual void setModelViewMatrix(const gx::mat4f& matrix) = 0;
    virtual void setWorldMatrix(const gx::mat4f& matrix) = 0;
    virtual void setTextureMatrix(uint32_t stage, const gx::mat4f* matrix) = 0;

    // Since handles are never reused, one kept past its release cannot come to name a newer
    // buffer.
    virtual uint32_t createVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, bool dynamic) = 0;
    virtual void releaseVertexBuffer(uint32_t handle) = 0;
    virtual void* lockVertexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags) = 0;
    virtual bool unlockVertexBuffer(uint32_t handle) = 0;
    virtual void setVertexBuffer(uint32_t handle) = 0;

    virtual uint32_t createIndexBuffer(uint32_t indexCount, bool dynamic) = 0;
    virtual void releaseIndexBuffer(uint32_t handle) = 0;
    virtual void* lockIndexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags) = 0;
    virtual bool unlockIndexBuffer(uint32_t handle) = 0;
    virtual void setIndexBuffer(uint32_t handle) = 0;

    // The vertex size is given here because setVertexBuffer passes a handle and no stride.
    virtual void setVertexDeclaration(uint32_t vertexSize, uint32_t declaration) = 0;
    virtual RenderFragmentShaderInterface* createFragmentShader(const void* code, size_t size) = 0;
    virtual void setFragmentShader(RenderFragmentShaderInterface* shader) = 0;
    // `baseVertexIndex` is added to each index read, so one buffer can hold several meshes: with
    // base 100, indices 0 to 3 fetch vertices 100 to 103, while `minIndex` stays 0 and
    // `vertexCount` is 4. `indexCount` counts indices, not primitives.
    virtual void drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                      uint32_t vertexCount, uint32_t startIndex, uint32_t indexCount) = 0;

    virtual void setTexture(uint32_t stage, const RenderImagePtr& image) = 0;
    virtual void setTextureAddressing(uint32_t stage, ETextureAddressMode modeU,
                                      ETextureAddressMode modeV) = 0;
    virtual void setTextureFactor(uint32_t colour) = 0;
    virtual void setSrcBlendFactor(EBlendFactor factor) = 0;
    virtual void setDstBlendFactor(EBlendFactor factor) = 0;
    virtual void setCullMode(ECullMode mode) = 0;
    virtual void setDepthBufferTestEnable(bool enable) = 0;
    virtual void setDepthBufferWriteEnable(bool enable) = 0;
    virtual void setDepthBufferCmpFunc(ECompareFunction function) = 0;
    virtual void setFillMode(EFillMode mode) = 0;
    virtual void setColorBufferWriteEnable(bool r, bool g, bool b, bool a) = 0;
    virtual void setShadeType(EShadeType type) = 0;
    virtual void setAlphaTestEnable(bool enable) = 0;
    virtual void setAlphaBlendEnable(bool enable) = 0;
    // The pixel's alpha is compared with `reference` on a scale of 0 to 255: CMPF_GREATER_EQUAL
    // with 128 keeps 128 to 255.
    virtual void setAlphaCmpFunc(ECompareFunction function, uint8_t reference) = 0;
    virtual void setLightingEnable(bool enable) = 0;
    // Colour and alpha are combined separately, so a stage can modulate colour while taking alpha
    // from the texture alone.
    virtual void setTextureStageColorOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                        ETextureArgument argument2) = 0;
    virtual void setTextureStageAlphaOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                        ETextureArgument argument2) = 0;
    // Lets two stages sample with the same coordinate set, by giving both the same index.
    virtual void setTextureStageTexCoordIndex(uint32_t stage, uint32_t index) = 0;
    virtual void setTextureStageFilter(uint32_t stage, ETextureFilterType filterType,
                                       ETextureFilter filter) = 0;

    virtual RenderImagePtr createImage(uint32_t width, uint32_t height, uint32_t channels,
                                       PixelFormat format) = 0;
    virtual RenderImagePtr createDynamicImage(uint32_t width, uint32_t height, uint32_t channels,
                                              PixelFormat format) = 0;
    virtual RenderImagePtr createRenderTargetImage(uint32_t width, uint32_t height, uint32_t channels,
                                                   PixelFormat format) = 0;

    virtual bool beginScene() = 0;
    virtual void endScene() = 0;
    virtual void swapBuffers() = 0;
    // `types` is a plain integer because OR-ing EFrameBufferType values gives a number, not the
    // enumeration.
    virtual void clearFrameBuffer(uint32_t types, uint32_t colour, float depth, uint32_t stencil) = 0;
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void changeWindowMode(const Resolution& resolution, bool fullscreen) = 0;
    virtual bool setRenderTarget(const RenderImagePtr& target, bool clear) = 0;
    // Window notifications that this back-end needs no work for.
    virtual void onWindowMovedOrResized() = 0;
    virtual void onWindowClose() = 0;
    virtual void setVSync(bool vsync) = 0;
    virtual void clear(uint32_t colour) = 0;
    virtual bool supportTextureFormat(PixelFormat format) = 0;
    virtual void onWindowChangeFullscreenPrepare() = 0;

protected:
    ~RenderSystemInterface() = default;
};

OSTREL_SERVICE_KEY(RenderSystemInterface, "RenderSystem");
} // namespace Ostrel
