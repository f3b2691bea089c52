#pragma once

#include "Kernel/Values/Math.h"
#include "Services/RenderCameraInterface.h"
#include "Services/RenderMaterial.h"
#include "System/RenderSystemInterface.h"
#include "Services/RenderTextureInterface.h"
#include "Services/RenderVertex2D.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Viewport.h"
#include "Shims/Win32/Win32Base.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// The frame counters of the render service.
struct RenderDebugInfo
{
    // Frames presented since the last resetFrameCount.
    uint32_t frameCount = 0;
    // Draw calls of the last drawn frame.
    uint32_t dips = 0;
    // While debug mode is on: the summed area of the frame's quads, the triangle-list objects queued and
    // their triangles (2 per quad).
    double fillrate = 0.0;
    uint32_t object = 0;
    uint32_t triangle = 0;
};

// The 2D renderer, registered as "RenderService". Nodes queue render objects between beginScene and
// endScene; their vertices and indices stay theirs and must stay valid until endScene.
class RenderServiceInterface : public ServiceInterface
{
public:
    // Capacities of the shared vertex and index buffers of a frame.
    virtual bool initialize(uint32_t maxVertexCount, uint32_t maxIndexCount) = 0;
    virtual void finalize() = 0;

    virtual void renderObject2D(const RenderCameraInterface* camera, const RenderMaterial* material,
                                const RenderTexturePtr* textures, uint32_t textureCount, PrimitiveType type,
                                const RenderVertex2D* vertices, uint32_t vertexCount, const uint16_t* indices,
                                uint32_t indexCount) = 0;
    // vertexCount / 4 quads of four vertices each, as one triangle list.
    virtual void addRenderQuad(const RenderCameraInterface* camera, const RenderMaterial* material,
                               const RenderTexturePtr* textures, uint32_t textureCount,
                               const RenderVertex2D* vertices, uint32_t vertexCount) = 0;
    // One line strip through the vertices.
    virtual void addRenderLine(const RenderCameraInterface* camera, const RenderMaterial* material,
                               const RenderTexturePtr* textures, uint32_t textureCount,
                               const RenderVertex2D* vertices, uint32_t vertexCount) = 0;

    // `bits`, `value1` and `value2` go through to the render system unchanged.
    virtual bool createRenderWindow(const Resolution& windowResolution, const Resolution& contentResolution,
                                    const Viewport& renderViewport, int bits, bool fullscreen,
                                    HWND windowHandle, int value1, int value2) = 0;
    virtual void changeWindowMode(const Resolution& windowResolution, const Resolution& contentResolution,
                                  const Viewport& renderViewport, bool fullscreen) = 0;

    virtual void clear(uint32_t colour) = 0;
    // False while the device is lost: the frame is then neither drawn nor presented.
    virtual bool beginScene() = 0;
    virtual void endScene() = 0;
    virtual void swapBuffers() = 0;
    // Copies the back buffer's rectangle (left, top, right, bottom) into the texture's image.
    virtual void screenshot(const RenderTexturePtr& texture, const gx::vec4f& rect) = 0;

    virtual void setVSync(bool vsync) = 0;
    virtual bool getVSync() const = 0;
    // Tells the render system that the window moved or changed size.
    virtual void onWindowMovedOrResized() = 0;

    virtual void makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear,
                                          float zFar) = 0;
    virtual void makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) = 0;
    virtual void makeProjectionPerspective(gx::mat4f& out, float fov, float aspect, float zNear,
                                           float zFar) = 0;
    virtual void makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport) = 0;
    virtual void makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& target,
                                      const gx::vec3f& up) = 0;

    // Draws into the texture's image (null: back to the window) until the next beginScene.
    virtual void setRenderTarget(const RenderTexturePtr& texture, bool clear) = 0;
    virtual void enableDebugMode(bool enable) = 0;
    virtual void onWindowClose() = 0;
    virtual bool isWindowCreated() const = 0;
    virtual const RenderDebugInfo& getDebugInfo() const = 0;
    virtual void resetFrameCount() = 0;

    // Bytes of an image of the size and pixel format.
    virtual size_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth,
                                 PixelFormat format) const = 0;

protected:
    ~RenderServiceInterface() = default;
};

OSTREL_SERVICE_KEY(RenderServiceInterface, "RenderService");

bool createRenderEngine(RenderServiceInterface** out);
void destroyRenderEngine(RenderServiceInterface* service);
} // namespace Ostrel
