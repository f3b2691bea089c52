/*
 * Collects the 2D objects of a frame and draws them at its end in as few draw calls as
 * neighbouring objects allow. renderObject2D queues objects into passes, one pass per run of the
 * same camera; endScene merges neighbours, copies the geometry into one shared vertex and one
 * index buffer, then draws pass by pass. A cache of the device state lets renderObject_ send only
 * the material settings that differ. The calls are ordered: setServiceProvider, initialize,
 * createRenderWindow, then beginScene, submissions, endScene and swapBuffers for each frame, and
 * finalize at the end. The queue borrows its pointers, so cameras, materials, textures, vertices
 * and indices must live until endScene returns.
 */
#include "Kernel/Log/Logger.h"
#include "Kernel/Values/PixelFormat.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Text/StringizeService.h"

#include <cmath>
#include <cstring>

namespace Ostrel
{
namespace
{
// The queue lives in fixed arrays of these sizes inside the engine, so it never grows during a
// frame; an object that finds them full is refused with an error.
constexpr uint32_t MaxRenderObjects = 4000;
constexpr uint32_t MaxRenderPasses = 200;
constexpr uint32_t MaxQuads = 2000;
// 2000 quads use 8000 vertices and 12000 indices; the highest vertex number, 7999, fits the 16-bit
// index table.
constexpr uint32_t MaxQuadVertices = MaxQuads * 4;
constexpr uint32_t MaxLineVertices = 4000;
// 16-bit indices rebased onto the shared buffer reach 65535 at most.
constexpr uint32_t MaxVertexCapacity = 65536;
// Given to both locks in makeBatches_, which writes the used range anew from offset 0 and so needs
// nothing of the earlier contents.
constexpr uint32_t LockDiscard = 0x2000;

// One submission and, after makeBatches_, its place in the shared buffers. The pointers are
// borrowed from the caller.
struct RenderObject
{
    const RenderMaterial* material;
    uint32_t textureCount;
    const RenderTextureInterface* textures[MaxTextureStages];
    PrimitiveType primitiveType;
    const RenderVertex2D* vertices;
    uint32_t verticesNum;
    const uint16_t* indices;
    uint32_t indicesNum;
    // Positions in the shared buffers, counted in vertices and indices, not bytes. makeBatches_
    // fills them in.
    uint32_t startVertex;
    uint32_t startIndex;
    // The counts to draw, as opposed to the counts submitted above: the first object of a batch
    // carries the sums of the whole batch, and the objects that joined it carry 0 and are skipped.
    uint32_t dipVerticesNum;
    uint32_t dipIndiciesNum;
    uint32_t ibHandle;
    uint32_t vbHandle;
    // Stays 0 because makeBatches_ already adds each object's vertex offset to its indices.
    int32_t baseVertexIndex;
};

// A contiguous range of the object queue drawn with one camera. A camera that returns after
// another one gets a new pass, which keeps the order of submission.
struct RenderPass
{
    uint32_t beginRenderObject;
    uint32_t countRenderObject;
    const RenderCameraInterface* camera;
};

// Besides serving render calls, the engine listens to the render system, which reports through the
// two onRenderSystemDevice methods that the device was lost or is back.
class RenderEngine final : public RenderServiceInterface, public RenderSystemListener
{
public:
    RenderEngine() = default;
    ~RenderEngine() = default;

    void setServiceProvider(ServiceProviderInterface* provider) override;
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    bool initialize(uint32_t maxVertexCount, uint32_t maxIndexCount) override;
    void finalize() override;

    void renderObject2D(const RenderCameraInterface* camera, const RenderMaterial* material,
                        const RenderTexturePtr* textures, uint32_t textureCount, PrimitiveType type,
                        const RenderVertex2D* vertices, uint32_t vertexCount, const uint16_t* indices,
                        uint32_t indexCount) override;
    void addRenderQuad(const RenderCameraInterface* camera, const RenderMaterial* material,
                       const RenderTexturePtr* textures, uint32_t textureCount,
                       const RenderVertex2D* vertices, uint32_t vertexCount) override;
    void addRenderLine(const RenderCameraInterface* camera, const RenderMaterial* material,
                       const RenderTexturePtr* textures, uint32_t textureCount,
                       const RenderVertex2D* vertices, uint32_t vertexCount) override;

    bool createRenderWindow(const Resolution& windowResolution, const Resolution& contentResolution,
                            const Viewport& renderViewport, int bits, bool fullscreen, HWND windowHandle,
                            int value1, int value2) override;
    void changeWindowMode(const Resolution& windowResolution, const Resolution& contentResolution,
                          const Viewport& renderViewport, bool fullscreen) override;

    void clear(uint32_t colour) override;
    bool beginScene() override;
    void endScene() override;
    void swapBuffers() override;
    void screenshot(const RenderTexturePtr& texture, const gx::vec4f& rect) override;

    void setVSync(bool vsync) override;
    bool getVSync() const override { return m_vsync; }
    void onWindowMovedOrResized() override;

    void makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) override;
    void makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar) override;
    void makeProjectionPerspective(gx::mat4f& out, float fov, float aspect, float zNear, float zFar) override;
    void makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport) override;
    void makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& target,
                              const gx::vec3f& up) override;

    void setRenderTarget(const RenderTexturePtr& texture, bool clear) override;
    void enableDebugMode(bool enable) override { m_debugMode = enable; }
    void onWindowClose() override;
    bool isWindowCreated() const override { return m_windowCreated; }
    const RenderDebugInfo& getDebugInfo() const override { return m_debugInfo; }
    void resetFrameCount() override { m_debugInfo.frameCount = 0; }
    size_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth, PixelFormat format) const override;

    void onRenderSystemDeviceLost() override;
    bool onRenderSystemDeviceRestored() override;

private:
    RenderSystemInterface* renderSystem_() const
    {
        return getService<RenderSystemInterface>(m_serviceProvider);
    }
    void logWindowMode_(const char* prefix) const;
    bool createWhitePixelTexture_();
    bool recreate2DBuffers_();
    void restoreRenderSystemStates_();
    void applyVertexDeclaration_();
    void resetStateCache_();
    void restoreTextureStage_(uint32_t stage);
    bool makeBatches_();
    void mergeRenderObjects_(uint64_t& vertexTotal, uint64_t& indexTotal);
    void renderPass_(const RenderPass& pass);
    void renderObject_(RenderObject& object);
    void dropRenderTarget_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    // Borrowed, not owned. Methods that can be called before it is found test it for null or test
    // m_windowCreated.
    RenderSystemInterface* m_renderSystem = nullptr;

    // Set from the result of the render system's createRenderWindow, so it can become true only
    // when there was a render system to call.
    bool m_windowCreated = false;
    // Can be set before there is a window; createRenderWindow then passes it along.
    bool m_vsync = false;
    Resolution m_windowResolution;
    Resolution m_contentResolution;
    bool m_fullscreen = false;
    Viewport m_renderViewport;

    // Render targets are tracked by name, and renderPass_ switches only when a camera names
    // another one than the current.
    const_string m_currentRenderTarget;
    const_string m_defaultRenderTarget;
    // A texture given to setRenderTarget stays the target only until the next beginScene.
    bool m_textureTargetBound = false;

    // The engine's own reference to the white 4x4 texture, held until finalize or until a new one
    // is made.
    RenderTexturePtr m_nullTexture;

    // Handle 0 means that there is no buffer; releases and creation checks depend on this.
    uint32_t m_vbHandle2D = 0;
    uint32_t m_ibHandle2D = 0;
    uint32_t m_maxVertexCount = 0;
    uint32_t m_maxIndexCount = 0;

    // The render-state cache: what the device was last told.
    uint32_t m_currentVBHandle = 0;
    uint32_t m_currentIBHandle = 0;
    int32_t m_currentBaseVertexIndex = 0;
    uint32_t m_currentVertexDeclaration = 0;
    // How many texture stages the last drawn object used. Stages from here upward hold their
    // default settings.
    uint32_t m_currentTextureStages = 0;
    RenderTextureStage m_currentTextureStage[MaxTextureStages];
    uint32_t m_currentTexturesID[MaxTextureStages] = {};
    // Compared by address to skip all material work. Setting it to null forces the next material
    // to be compared field by field.
    const RenderMaterial* m_currentMaterial = nullptr;
    EBlendFactor m_currentBlendSrc = BF_ONE;
    EBlendFactor m_currentBlendDst = BF_ZERO;
    bool m_depthBufferWriteEnable = false;
    bool m_alphaTestEnable = false;
    bool m_alphaBlendEnable = false;

    const RenderCameraInterface* m_currentCamera = nullptr;

    RenderDebugInfo m_debugInfo;
    bool m_debugMode = false;

    // Index patterns filled once by initialize. Quad and line submissions point into them, so
    // callers of those need no indices of their own.
    uint16_t m_indicesQuad[MaxQuads * 6] = {};
    uint16_t m_indicesLine[MaxLineVertices] = {};

    RenderObject m_renderObjects[MaxRenderObjects] = {};
    uint32_t m_renderObjectCount = 0;
    RenderPass m_renderPasses[MaxRenderPasses] = {};
    uint32_t m_renderPassCount = 0;
};

void RenderEngine::setServiceProvider(ServiceProviderInterface* provider)
{
    m_serviceProvider = provider;
    // The lookup goes through m_serviceProvider, so the provider has to be stored first.
    m_renderSystem = renderSystem_();
    if (m_renderSystem == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::setServiceProvider render system not found");
        return;
    }
    m_renderSystem->setRenderSystemListener(this);
}

// Must come before createRenderWindow, which sizes the shared buffers by the counts stored here.
// The only failure is a vertex count beyond the 16-bit range, and it is found before anything is
// changed; a missing render system is reported later, by createRenderWindow.
bool RenderEngine::initialize(uint32_t maxVertexCount, uint32_t maxIndexCount)
{
    if (maxVertexCount > MaxVertexCapacity)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::initialize vertex count %u > max %u (16-bit indices)", maxVertexCount,
         MaxVertexCapacity);
        return false;
    }
    if (m_renderSystem == nullptr)
    {
        m_renderSystem = renderSystem_();
    }
    m_maxVertexCount = maxVertexCount;
    m_maxIndexCount = maxIndexCount;

    // Each quad becomes two triangles, corners 0, 3, 1 and 1, 3, 2, so its four vertices must go
    // around the outline. Quad 1 has base 4 and gets the indices 4, 7, 5, 5, 7, 6.
    for (uint32_t q = 0; q != MaxQuads; ++q)
    {
        auto base = static_cast<uint16_t>(q * 4);
        uint16_t* quad = m_indicesQuad + q * 6;
        quad[0] = base;
        quad[1] = static_cast<uint16_t>(base + 3);
        quad[2] = static_cast<uint16_t>(base + 1);
        quad[3] = static_cast<uint16_t>(base + 1);
        quad[4] = static_cast<uint16_t>(base + 3);
        quad[5] = static_cast<uint16_t>(base + 2);
    }
    // A line strip takes its vertices in order, so index i is simply i.
    for (uint32_t i = 0; i != MaxLineVertices; ++i)
    {
        m_indicesLine[i] = static_cast<uint16_t>(i);
    }

    // Only the cache is reset here; the device hears of these values when createRenderWindow calls
    // restoreRenderSystemStates_.
    resetStateCache_();
    m_debugInfo = RenderDebugInfo();
    m_defaultRenderTarget = Helper::stringizeString(m_serviceProvider, "Window");
    m_currentRenderTarget = m_defaultRenderTarget;
    return true;
}

// Puts the cache at its starting values without a call to the device. Until
// restoreRenderSystemStates_ has sent them, the cache and the device may disagree, and the
// comparisons in renderObject_ would skip settings that are needed.
void RenderEngine::resetStateCache_()
{
    m_currentVBHandle = 0;
    m_currentIBHandle = 0;
    m_currentBaseVertexIndex = 0;
    m_currentVertexDeclaration = 0;
    m_currentTextureStages = 0;
    for (uint32_t stage = 0; stage != MaxTextureStages; ++stage)
    {
        m_currentTextureStage[stage] = RenderTextureStage();
        m_currentTexturesID[stage] = 0;
    }
    m_currentMaterial = nullptr;
    m_currentBlendSrc = BF_ONE;
    m_currentBlendDst = BF_ZERO;
    m_depthBufferWriteEnable = false;
    m_alphaTestEnable = false;
    m_alphaBlendEnable = false;
}

// Empties the queue, drops the white texture and releases the shared buffers. Handles are set to 0
// after release, so a second call releases nothing twice.
void RenderEngine::finalize()
{
    m_renderObjectCount = 0;
    m_renderPassCount = 0;
    m_currentCamera = nullptr;
    m_nullTexture.reset();
    if (m_renderSystem == nullptr)
    {
        return;
    }
    if (m_vbHandle2D != 0)
    {
        m_renderSystem->releaseVertexBuffer(m_vbHandle2D);
        m_vbHandle2D = 0;
    }
    if (m_ibHandle2D != 0)
    {
        m_renderSystem->releaseIndexBuffer(m_ibHandle2D);
        m_ibHandle2D = 0;
    }
    // The cached handles name buffers that are gone; a later buffer with the same number must not
    // be taken for one already bound.
    m_currentVBHandle = 0;
    m_currentIBHandle = 0;
}

// Only checks and queues the object; the drawing happens in endScene. A refused object leaves the
// queue and the passes as they were, because each check comes before the first change. The
// textures are kept as plain pointers without a reference of their own.
void RenderEngine::renderObject2D(const RenderCameraInterface* camera, const RenderMaterial* material,
                                  const RenderTexturePtr* textures, uint32_t textureCount, PrimitiveType type,
                                  const RenderVertex2D* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount)
{
    if (camera == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::renderObject2D camera == NULL");
        return;
    }
    if (material == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::renderObject2D _material == NULL");
        return;
    }
    if (textureCount > MaxTextureStages)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::renderObject2D texture count %u > max %u", textureCount, MaxTextureStages);
        return;
    }
    if (textureCount > 0)
    {
        if (textures == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("RenderEngine::renderObject2D _textures == NULL");
            return;
        }
        // One null texture refuses the whole object, since merging and drawing later dereference
        // each of its textures without a test.
        for (uint32_t i = 0; i != textureCount; ++i)
        {
            if (textures[i] == nullptr)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("RenderEngine::renderObject2D _texture %d is null", static_cast<int>(i));
                return;
            }
        }
    }
    if (m_renderObjectCount == MaxRenderObjects)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::renderObject2D max render objects %d", static_cast<int>(MaxRenderObjects));
        return;
    }
    if (vertices == nullptr || indices == nullptr)
    {
        return;
    }
    // Objects join the last pass while the camera stays the same. Cameras A, A, B, A give three
    // passes: objects 0 and 1, object 2, object 3. The test for no passes guarantees that the
    // count at the end of this method has a pass to go to.
    if (camera != m_currentCamera || m_renderPassCount == 0)
    {
        if (m_renderPassCount == MaxRenderPasses)
        {
            // The camera is not remembered: the next object of it tries again instead of joining the
            // last pass, which belongs to another camera.
            LOGGER_ERROR(m_serviceProvider)
            ("RenderEngine::renderObject2D max render passes %d", static_cast<int>(MaxRenderPasses));
            return;
        }
        m_currentCamera = camera;
        RenderPass& pass = m_renderPasses[m_renderPassCount++];
        pass.beginRenderObject = m_renderObjectCount;
        pass.countRenderObject = 0;
        pass.camera = camera;
    }

    RenderObject& object = m_renderObjects[m_renderObjectCount++];
    object.material = material;
    object.textureCount = textureCount;
    // Slots beyond the texture count are cleared, as the array entry may still hold pointers from
    // an earlier frame.
    for (uint32_t i = 0; i != MaxTextureStages; ++i)
    {
        object.textures[i] = i < textureCount ? textures[i].get() : nullptr;
    }
    object.primitiveType = type;
    object.vertices = vertices;
    object.verticesNum = vertexCount;
    object.indices = indices;
    object.indicesNum = indexCount;
    object.startVertex = 0;
    object.startIndex = 0;
    object.dipVerticesNum = 0;
    object.dipIndiciesNum = 0;
    object.ibHandle = m_ibHandle2D;
    object.vbHandle = m_vbHandle2D;
    object.baseVertexIndex = 0;

    // Statistics for debug mode only: the covered area and the counts of triangles and objects.
    // Areas are in the units of the vertex positions, before any camera matrix.
    if (m_debugMode && type == PT_TRIANGLELIST)
    {
        auto area = [](const gx::vec3f& a, const gx::vec3f& b, const gx::vec3f& c)
        {
            auto edge = [](const gx::vec3f& p, const gx::vec3f& q)
            {
                double dx = double(p.x) - q.x;
                double dy = double(p.y) - q.y;
                double dz = double(p.z) - q.z;
                return std::sqrt(dx * dx + dy * dy + dz * dz);
            };
            double e1 = edge(a, b);
            double e2 = edge(b, c);
            double e3 = edge(c, a);
            // Heron's formula: sides 3, 4 and 5 give s = 6 and the root of 6 * 3 * 2 * 1, which is
            // 6. In a very thin triangle rounding can make a factor slightly negative; fabs keeps
            // the root from becoming NaN.
            double s = (e1 + e2 + e3) * 0.5;
            return std::sqrt(s * std::fabs(s - e1) * std::fabs(s - e2) * std::fabs(s - e3));
        };
        // The vertices are taken four at a time as quads, each measured as two triangles; a quad
        // of 100 by 50 adds 5000. Vertices left over after the last full four are not counted.
        for (uint32_t q = 0; q != vertexCount / 4; ++q)
        {
            const RenderVertex2D* v = vertices + q * 4;
            m_debugInfo.fillrate += area(v[0].pos, v[1].pos, v[2].pos);
            m_debugInfo.fillrate += area(v[0].pos, v[2].pos, v[3].pos);
            m_debugInfo.triangle += 2;
        }
        ++m_debugInfo.object;
    }

    // Counted last, when the object is completely filled in, so the pass covers finished entries
    // only.
    ++m_renderPasses[m_renderPassCount - 1].countRenderObject;
}

void RenderEngine::addRenderQuad(const RenderCameraInterface* camera, const RenderMaterial* material,
                                 const RenderTexturePtr* textures, uint32_t textureCount,
                                 const RenderVertex2D* vertices, uint32_t vertexCount)
{
    // The index pattern ends at MaxQuads quads, and a longer run would read past the table.
    if (vertexCount >= MaxQuadVertices)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::addRenderQuad count %d > max count %d", static_cast<int>(vertexCount),
         static_cast<int>(MaxQuadVertices));
        return;
    }
    // The division drops an incomplete quad: 10 vertices give 2 quads and 12 indices, and the last
    // 2 vertices are copied but not drawn.
    uint32_t indexCount = (vertexCount / 4) * 6;
    renderObject2D(camera, material, textures, textureCount, PT_TRIANGLELIST, vertices, vertexCount,
                   m_indicesQuad, indexCount);
}

void RenderEngine::addRenderLine(const RenderCameraInterface* camera, const RenderMaterial* material,
                                 const RenderTexturePtr* textures, uint32_t textureCount,
                                 const RenderVertex2D* vertices, uint32_t vertexCount)
{
    if (vertexCount >= MaxLineVertices)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::addRenderLine count %d > max count %d", static_cast<int>(vertexCount),
         static_cast<int>(MaxLineVertices));
        return;
    }
    // One index per vertex, so 5 vertices draw 4 joined segments. Strips are not merged with their
    // neighbours, so each submission costs a draw call of its own.
    renderObject2D(camera, material, textures, textureCount, PT_LINESTRIP, vertices, vertexCount,
                   m_indicesLine, vertexCount);
}

void RenderEngine::logWindowMode_(const char* prefix) const
{
    LOGGER_INFO(m_serviceProvider)
    ("%s\nwindow resolution [%d, %d]\ncontent resolution [%d, %d]\nrender viewport [%f %f %f %f]\nfullscreen "
     "%d",
     prefix, static_cast<int>(m_windowResolution.getWidth()),
     static_cast<int>(m_windowResolution.getHeight()), static_cast<int>(m_contentResolution.getWidth()),
     static_cast<int>(m_contentResolution.getHeight()), static_cast<double>(m_renderViewport.begin.x),
     static_cast<double>(m_renderViewport.begin.y), static_cast<double>(m_renderViewport.end.x),
     static_cast<double>(m_renderViewport.end.y), m_fullscreen ? 1 : 0);
}

// Creates the window and then, in this order, what drawing needs: the white texture, the shared
// buffers, the device state and the vertex buffer binding. Each step needs the device that the
// window call sets up, and the first failure ends the method with false.
bool RenderEngine::createRenderWindow(const Resolution& windowResolution, const Resolution& contentResolution,
                                      const Viewport& renderViewport, int bits, bool fullscreen,
                                      HWND windowHandle, int value1, int value2)
{
    // Stored before the window exists, because the log line and the call below read the members;
    // renderPass_ later scales viewports by them.
    m_windowResolution = windowResolution;
    m_contentResolution = contentResolution;
    m_renderViewport = renderViewport;
    m_fullscreen = fullscreen;
    logWindowMode_("RenderEngine::createRenderWindow:");

    if (m_renderSystem == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::createRenderWindow render system not found");
        return false;
    }
    m_windowCreated = m_renderSystem->createRenderWindow(m_windowResolution, bits, m_fullscreen, windowHandle,
                                                         m_vsync, value1, value2);
    if (!m_windowCreated)
    {
        return false;
    }
    if (!createWhitePixelTexture_())
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::createRenderWindow invalid create null texture");
        return false;
    }
    if (!recreate2DBuffers_())
    {
        return false;
    }
    // Sends the whole cache first, including the vertex buffer handle, which is 0 when nothing is
    // bound yet. applyVertexDeclaration_ then sees the difference and binds the new buffer. The
    // index buffer is left to the first drawn object.
    restoreRenderSystemStates_();
    applyVertexDeclaration_();
    return true;
}

// Makes a 4x4 texture with all bytes 0xFF and registers it with the texture service under a fixed
// name. The member is replaced only after the pixels are written, so a failure on the way leaves
// the earlier texture in place.
bool RenderEngine::createWhitePixelTexture_()
{
    auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider);
    RenderTexturePtr texture;
    if (textures != nullptr)
    {
        texture = textures->createTexture(4, 4, 3, PF_DEFAULT, 4, 4);
    }
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderTextureManager::createWhitePixelTexture_ invalid create null texture %d:%d", 4, 4);
        return false;
    }
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, 4, 4), false));
    // A lock that gave memory but no usable pitch is still a lock, and has to be undone before
    // leaving.
    if (bits == nullptr || pitch <= 0)
    {
        if (bits != nullptr)
        {
            texture->unlock();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("RenderTextureManager::createWhitePixelTexture_ invalid lock null texture %d:%d", 4, 4);
        return false;
    }
    // Rows lie pitch bytes apart, which may be more than four pixels take. Filling the full pitch
    // needs no knowledge of the pixel size, as each byte gets the same value.
    for (int row = 0; row != 4; ++row)
    {
        std::memset(bits + row * pitch, 0xFF, static_cast<size_t>(pitch));
    }
    texture->unlock();
    // The previous white texture goes first, so that its cache entry makes way for the new one.
    m_nullTexture.reset();
    // textures cannot be null here: without the service there would be no texture, and the method
    // would have returned above.
    textures->cacheFileTexture(Helper::stringizeString(m_serviceProvider, "__null__"), texture);
    m_nullTexture = texture;
    return true;
}

// The new sizes are stored even without a window, but the render system is told only when there is
// one. renderPass_ reads them at draw time, so objects already queued are drawn with the new sizes
// too.
void RenderEngine::changeWindowMode(const Resolution& windowResolution, const Resolution& contentResolution,
                                    const Viewport& renderViewport, bool fullscreen)
{
    m_windowResolution = windowResolution;
    m_contentResolution = contentResolution;
    m_renderViewport = renderViewport;
    m_fullscreen = fullscreen;
    logWindowMode_("RenderEngine::changeWindowMode:");
    if (m_windowCreated)
    {
        m_renderSystem->changeWindowMode(m_windowResolution, m_fullscreen);
    }
}

void RenderEngine::clear(uint32_t colour)
{
    if (m_renderSystem != nullptr)
    {
        m_renderSystem->clear(colour);
    }
}

// Takes the device off a texture target that setRenderTarget left bound, and does nothing when
// none is. It has no null test for the render system, so callers must have made one, as beginScene
// does.
void RenderEngine::dropRenderTarget_()
{
    if (!m_textureTargetBound)
    {
        return;
    }
    m_textureTargetBound = false;
    m_renderSystem->setRenderTarget(nullptr, false);
    // The complete state is sent again after the target changes, just as setRenderTarget does.
    restoreRenderSystemStates_();
}

// Starts an empty frame. Queue entries are not erased, only the counts go to 0, and new
// submissions overwrite the old ones. Without a render system the counters are still reset, but
// the answer is false.
bool RenderEngine::beginScene()
{
    m_renderPassCount = 0;
    m_renderObjectCount = 0;
    m_debugInfo.fillrate = 0.0;
    m_debugInfo.object = 0;
    m_debugInfo.triangle = 0;
    m_currentCamera = nullptr;
    // Materials are compared by address, so one edited since the last frame, or a new one at an
    // old address, would pass for the current one and its settings would be skipped.
    m_currentMaterial = nullptr;
    if (m_currentRenderTarget != m_defaultRenderTarget)
    {
        m_currentRenderTarget = m_defaultRenderTarget;
    }
    if (m_renderSystem == nullptr)
    {
        return false;
    }
    // The texture target is dropped before the scene opens, so the frame starts on the default
    // target.
    dropRenderTarget_();
    return m_renderSystem->beginScene();
}

// Does the drawing for the whole frame. When the batches cannot be made, nothing is drawn and the
// last draw count stays, but the scene is still closed to match beginScene.
void RenderEngine::endScene()
{
    if (m_renderSystem == nullptr)
    {
        return;
    }
    if (makeBatches_())
    {
        m_debugInfo.dips = 0;
        for (uint32_t i = 0; i != m_renderPassCount; ++i)
        {
            renderPass_(m_renderPasses[i]);
        }
    }
    m_renderSystem->endScene();
}

void RenderEngine::swapBuffers()
{
    if (m_renderSystem != nullptr)
    {
        m_renderSystem->swapBuffers();
    }
    // Counts calls, with or without a render system, until resetFrameCount.
    ++m_debugInfo.frameCount;
}

void RenderEngine::screenshot(const RenderTexturePtr& texture, const gx::vec4f& rect)
{
    if (m_renderSystem == nullptr)
    {
        return;
    }
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::screenshot texture is null");
        return;
    }
    m_renderSystem->screenshot(texture->getImage(), &rect);
}

void RenderEngine::setVSync(bool vsync)
{
    // An unchanged value does not reach the device. Without a window the new value is only
    // remembered, for createRenderWindow to pass on.
    if (m_vsync == vsync)
    {
        return;
    }
    m_vsync = vsync;
    if (m_windowCreated)
    {
        m_renderSystem->setVSync(m_vsync);
    }
}

void RenderEngine::onWindowMovedOrResized()
{
    if (m_renderSystem != nullptr)
    {
        m_renderSystem->onWindowMovedOrResized();
    }
}

// Passes the work to the render system, whose conventions decide the matrix. Without one the
// result is the identity, so that out does not keep whatever the caller had in it. The other
// matrix methods below work the same way.
void RenderEngine::makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar)
{
    if (m_renderSystem == nullptr)
    {
        out = gx::mat4f::identity();
        return;
    }
    m_renderSystem->makeProjectionOrthogonal(out, viewport, zNear, zFar);
}

void RenderEngine::makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear, float zFar)
{
    if (m_renderSystem == nullptr)
    {
        out = gx::mat4f::identity();
        return;
    }
    m_renderSystem->makeProjectionFrustum(out, viewport, zNear, zFar);
}

void RenderEngine::makeProjectionPerspective(gx::mat4f& out, float fov, float aspect, float zNear, float zFar)
{
    if (m_renderSystem == nullptr)
    {
        out = gx::mat4f::identity();
        return;
    }
    m_renderSystem->makeProjectionPerspective(out, fov, aspect, zNear, zFar);
}

void RenderEngine::makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport)
{
    if (m_renderSystem == nullptr)
    {
        out = gx::mat4f::identity();
        return;
    }
    m_renderSystem->makeViewMatrixFromViewport(out, viewport);
}

void RenderEngine::makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& target,
                                        const gx::vec3f& up)
{
    if (m_renderSystem == nullptr)
    {
        out = gx::mat4f::identity();
        return;
    }
    m_renderSystem->makeViewMatrixLookAt(out, eye, target, up);
}

// Sends later drawing to the texture's image, or back to the default target for a null texture.
// beginScene drops a texture target, so a call made before it does not carry over into that frame.
void RenderEngine::setRenderTarget(const RenderTexturePtr& texture, bool clear)
{
    if (m_renderSystem == nullptr)
    {
        return;
    }
    RenderImagePtr image;
    if (texture != nullptr)
    {
        image = texture->getImage();
    }
    m_renderSystem->setRenderTarget(image, clear);
    // Judged by the image, not the texture: a texture without an image binds nothing, and then
    // there is nothing for dropRenderTarget_ to undo.
    m_textureTargetBound = image != nullptr;
    restoreRenderSystemStates_();
}

void RenderEngine::onWindowClose()
{
    if (m_windowCreated)
    {
        m_renderSystem->onWindowClose();
    }
}

size_t RenderEngine::getMemorySize(uint32_t width, uint32_t height, uint32_t depth, PixelFormat format) const
{
    // The full qualification picks the free function. The bare name would find this method itself
    // and call it without end.
    return ::Ostrel::getMemorySize(width, height, depth, format);
}

// Forgets which buffers and textures are bound, since those bindings do not outlast the device.
// The other cached settings stay, because onRenderSystemDeviceRestored sends them again from the
// cache. The handles of the shared buffers stay too, so that recreate2DBuffers_ can release them.
void RenderEngine::onRenderSystemDeviceLost()
{
    LOGGER_WARNING(m_serviceProvider)("RenderEngine::onRenderSystemDeviceLost");
    m_currentVBHandle = 0;
    m_currentIBHandle = 0;
    for (uint32_t& id : m_currentTexturesID)
    {
        id = 0;
    }
}

bool RenderEngine::onRenderSystemDeviceRestored()
{
    LOGGER_WARNING(m_serviceProvider)("RenderEngine::onRenderSystemDeviceRestored");
    // New buffers come first: the vertex buffer binding below must use the new handle, not the old
    // one.
    if (!recreate2DBuffers_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::onRenderSystemDeviceRestored invalid recreate buffers");
        return false;
    }
    restoreRenderSystemStates_();
    applyVertexDeclaration_();
    return true;
}

// Replaces both shared buffers, with sizes taken from initialize, and serves the first creation as
// well as the return of a lost device. Each handle is 0 between release and creation, so a failed
// creation leaves no stale handle behind. When only the vertex buffer fails, the new index buffer
// stays owned and is released by the next call or by finalize.
bool RenderEngine::recreate2DBuffers_()
{
    if (m_ibHandle2D != 0)
    {
        m_renderSystem->releaseIndexBuffer(m_ibHandle2D);
        // The new buffer may get the number of the old one. With the old number still in the
        // cache, renderObject_ would take the new buffer for bound and skip the call.
        if (m_currentIBHandle == m_ibHandle2D)
        {
            m_currentIBHandle = 0;
        }
        m_ibHandle2D = 0;
    }
    m_ibHandle2D = m_renderSystem->createIndexBuffer(m_maxIndexCount, true);
    if (m_ibHandle2D == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::recreate2DBuffers_: can't create index buffer for %d indicies",
         static_cast<int>(m_maxIndexCount));
        return false;
    }
    if (m_vbHandle2D != 0)
    {
        m_renderSystem->releaseVertexBuffer(m_vbHandle2D);
        if (m_currentVBHandle == m_vbHandle2D)
        {
            m_currentVBHandle = 0;
        }
        m_vbHandle2D = 0;
    }
    m_vbHandle2D = m_renderSystem->createVertexBuffer(m_maxVertexCount, sizeof(RenderVertex2D), true);
    if (m_vbHandle2D == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::recreate2DBuffers_: can't create vertex buffer for %d vertices",
         static_cast<int>(m_maxVertexCount));
        return false;
    }
    return true;
}

// Sends the complete state without comparing, for moments when the device may not match the cache:
// a new window, a restored device or a change of target. Cached settings go out as they are
// remembered; the rest get the fixed values that 2D drawing relies on. The textures themselves are
// not sent, as renderObject_ binds them for each batch.
void RenderEngine::restoreRenderSystemStates_()
{
    RenderSystemInterface* rs = m_renderSystem;
    rs->setVertexBuffer(m_currentVBHandle);
    rs->setIndexBuffer(m_currentIBHandle);
    rs->setVertexDeclaration(sizeof(RenderVertex2D), RenderVertex2DFormat);
    m_currentVertexDeclaration = RenderVertex2DFormat;

    // Placeholders until renderPass_ sets the camera's view and projection. It leaves the world
    // matrix alone, so vertices are expected in world space already.
    const gx::mat4f identity = gx::mat4f::identity();
    rs->setProjectionMatrix(identity);
    rs->setModelViewMatrix(identity);
    rs->setWorldMatrix(identity);

    // Neither culling nor the depth test is used, so quads show from both sides and the order of
    // submission decides what lies on top.
    rs->setCullMode(CM_CULL_NONE);
    rs->setFillMode(FM_SOLID);
    rs->setDepthBufferTestEnable(false);
    rs->setDepthBufferWriteEnable(m_depthBufferWriteEnable);
    rs->setDepthBufferCmpFunc(CMPF_LESS_EQUAL);
    rs->setAlphaTestEnable(m_alphaTestEnable);
    rs->setAlphaBlendEnable(m_alphaBlendEnable);
    // Compared against 1, so with the alpha test on a pixel of alpha 0 is dropped and any higher
    // value passes.
    rs->setAlphaCmpFunc(CMPF_GREATER_EQUAL, 1);
    rs->setLightingEnable(false);

    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::restoreRenderSystemStates_ texture stages %d", static_cast<int>(MaxTextureStages));
    for (uint32_t stage = 0; stage != MaxTextureStages; ++stage)
    {
        const RenderTextureStage& ts = m_currentTextureStage[stage];
        rs->setTextureAddressing(stage, ts.addressU, ts.addressV);
        rs->setTextureStageColorOp(stage, ts.colorOp, ts.colorArg1, ts.colorArg2);
        rs->setTextureStageAlphaOp(stage, ts.alphaOp, ts.alphaArg1, ts.alphaArg2);
        rs->setTextureStageTexCoordIndex(stage, ts.texCoordIndex);
        rs->setTextureStageFilter(stage, TFT_MIPMAP, ts.filter);
        rs->setTextureStageFilter(stage, TFT_MAGNIFICATION, ts.filter);
        rs->setTextureStageFilter(stage, TFT_MINIFICATION, ts.filter);
        rs->setTextureMatrix(stage, nullptr);
    }
    rs->setSrcBlendFactor(m_currentBlendSrc);
    rs->setDstBlendFactor(m_currentBlendDst);
}

// Binds the shared vertex buffer and its vertex layout where the cache says they are not yet set.
// The cache is updated with each call, so a repeat sends nothing.
void RenderEngine::applyVertexDeclaration_()
{
    if (m_currentVBHandle != m_vbHandle2D)
    {
        m_currentVBHandle = m_vbHandle2D;
        m_renderSystem->setVertexBuffer(m_vbHandle2D);
    }
    if (m_currentVertexDeclaration != RenderVertex2DFormat)
    {
        m_currentVertexDeclaration = RenderVertex2DFormat;
        m_renderSystem->setVertexDeclaration(sizeof(RenderVertex2D), RenderVertex2DFormat);
    }
}

// Decides which objects share a draw call and adds up the sizes of the frame. The head is the
// first object of the current batch; a follower that fits adds its counts to the head and gets 0
// itself. Three quads of one material and texture leave 12 vertices and 18 indices on the first
// and 0 on the others. Only neighbours join, so the drawing order is kept. The totals are 64-bit,
// so that 4000 counts of 32 bits cannot overflow before they are checked.
void RenderEngine::mergeRenderObjects_(uint64_t& vertexTotal, uint64_t& indexTotal)
{
    vertexTotal = 0;
    indexTotal = 0;
    for (uint32_t p = 0; p != m_renderPassCount; ++p)
    {
        const RenderPass& pass = m_renderPasses[p];
        // Starts anew for each pass, as a batch cannot span two cameras.
        RenderObject* head = nullptr;
        for (uint32_t i = 0; i != pass.countRenderObject; ++i)
        {
            RenderObject& object = m_renderObjects[pass.beginRenderObject + i];
            vertexTotal += object.verticesNum;
            indexTotal += object.indicesNum;
            // Only triangle lists can be run together; two strips put end to end would gain a line
            // between them.
            bool joins = head != nullptr && head->primitiveType == PT_TRIANGLELIST &&
                         object.primitiveType == PT_TRIANGLELIST &&
                         head->textureCount == object.textureCount && head->material == object.material;
            for (uint32_t t = 0; joins && t != object.textureCount; ++t)
            {
                // Compared by image, which is what gets bound, so different texture objects over
                // one image can still share a draw.
                joins = head->textures[t]->getImage() == object.textures[t]->getImage();
            }
            if (joins)
            {
                head->dipVerticesNum += object.verticesNum;
                head->dipIndiciesNum += object.indicesNum;
                object.dipVerticesNum = 0;
                object.dipIndiciesNum = 0;
            }
            else
            {
                head = &object;
                object.dipVerticesNum = object.verticesNum;
                object.dipIndiciesNum = object.indicesNum;
            }
        }
    }
}

// Merges the queue and copies its geometry into the shared buffers. On false nothing may be drawn,
// since the buffers do not hold this frame. The sizes are checked before the first lock, so a
// frame that is too large is dropped whole and not drawn in part.
bool RenderEngine::makeBatches_()
{
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    mergeRenderObjects_(vertexTotal, indexTotal);
    // With no vertices there is nothing to lock. True is still right, because renderObject_ skips
    // objects with a count of 0.
    if (vertexTotal == 0)
    {
        return true;
    }
    if (vertexTotal > m_maxVertexCount)
    {
        LOGGER_WARNING(m_serviceProvider)("RenderEngine::makeBatches_: vertex buffer overflow");
        return false;
    }
    if (indexTotal > m_maxIndexCount)
    {
        LOGGER_WARNING(m_serviceProvider)("RenderEngine::makeBatches_: indecies buffer overflow");
        return false;
    }
    auto* vertexData = static_cast<RenderVertex2D*>(m_renderSystem->lockVertexBuffer(
        m_vbHandle2D, 0, static_cast<uint32_t>(vertexTotal * sizeof(RenderVertex2D)), LockDiscard));
    if (vertexData == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::makeBatches_: failed to lock vertex buffer");
        return false;
    }
    auto* indexData = static_cast<uint16_t*>(m_renderSystem->lockIndexBuffer(
        m_ibHandle2D, 0, static_cast<uint32_t>(indexTotal * sizeof(uint16_t)), LockDiscard));
    if (indexData == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::makeBatches_: failed to lock indecies buffer");
        // The vertex buffer is not left locked.
        if (!m_renderSystem->unlockVertexBuffer(m_vbHandle2D))
        {
            LOGGER_ERROR(m_serviceProvider)("Error: failed to unlock vertex buffer");
        }
        return false;
    }

    // Objects are laid down in queue order without gaps, so the members of a batch are contiguous
    // and the head's start with the summed counts covers them all. After one quad the second
    // starts at vertex 4 and index 6.
    uint32_t vertexBase = 0;
    uint32_t indexStart = 0;
    for (uint32_t p = 0; p != m_renderPassCount; ++p)
    {
        const RenderPass& pass = m_renderPasses[p];
        for (uint32_t i = 0; i != pass.countRenderObject; ++i)
        {
            RenderObject& object = m_renderObjects[pass.beginRenderObject + i];
            object.startVertex = vertexBase;
            object.startIndex = indexStart;
            if (object.verticesNum != 0)
            {
                std::memcpy(vertexData + vertexBase, object.vertices,
                            object.verticesNum * sizeof(RenderVertex2D));
            }
            uint16_t* out = indexData + indexStart;
            // Fits 16 bits for an object that has vertices: initialize allows 65536 in all, so
            // such an object starts at 65535 at the latest.
            auto base = static_cast<uint16_t>(vertexBase);
            for (uint32_t k = 0; k != object.indicesNum; ++k)
            {
                // Indices arrive relative to the object's own vertices and leave relative to the
                // whole buffer: 0, 3, 1 at base 4 become 4, 7, 5. This is what lets several
                // objects share one draw call.
                out[k] = static_cast<uint16_t>(object.indices[k] + base);
            }
            vertexBase += object.verticesNum;
            indexStart += object.indicesNum;
        }
    }

    // Both buffers are unlocked even if the first attempt fails, and one failure is enough to
    // cancel the drawing.
    bool unlocked = true;
    if (!m_renderSystem->unlockIndexBuffer(m_ibHandle2D))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: failed to unlock indices buffer");
        unlocked = false;
    }
    if (!m_renderSystem->unlockVertexBuffer(m_vbHandle2D))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: failed to unlock vertex buffer");
        unlocked = false;
    }
    return unlocked;
}

void RenderEngine::renderPass_(const RenderPass& pass)
{
    const RenderCameraInterface* camera = pass.camera;
    const const_string& target = camera->getRenderTarget();
    // An empty name keeps the current target. beginScene sets the current name back to "Window",
    // so cameras that all name "Window" cause no switch.
    if (!target.empty() && target != m_currentRenderTarget)
    {
        m_currentRenderTarget = target;
        m_renderSystem->setRenderTarget(nullptr, true);
    }

    const Viewport& viewport = camera->getViewport();
    float width = static_cast<float>(m_windowResolution.getWidth());
    float height = static_cast<float>(m_windowResolution.getHeight());
    float rx = m_renderViewport.begin.x;
    float ry = m_renderViewport.begin.y;
    float rw = m_renderViewport.getWidth();
    float rh = m_renderViewport.getHeight();
    // The camera's viewport is in window units and is mapped into the render viewport as a
    // fraction of the window. With a window 1600 wide and a render viewport that begins at 100 and
    // is 800 wide, x = 400 becomes 100 + 400 / 1600 * 800 = 300. A window size of 0 would divide
    // by zero, so the viewport is then used unscaled.
    if (width > 0.f && height > 0.f)
    {
        m_renderSystem->setViewport(
            Viewport(rx + viewport.begin.x / width * rw, ry + viewport.begin.y / height * rh,
                     rx + viewport.end.x / width * rw, ry + viewport.end.y / height * rh));
    }
    else
    {
        m_renderSystem->setViewport(viewport);
    }

    m_renderSystem->setModelViewMatrix(camera->getViewMatrix());
    m_renderSystem->setProjectionMatrix(camera->getProjectionMatrix());

    for (uint32_t i = 0; i != pass.countRenderObject; ++i)
    {
        renderObject_(m_renderObjects[pass.beginRenderObject + i]);
    }
}

// Returns a stage that the next object does not use to its defaults, so that settings of an
// earlier object do not affect the draw. The texture is always removed; the other settings are
// sent only where the cache differs from the defaults.
void RenderEngine::restoreTextureStage_(uint32_t stage)
{
    RenderSystemInterface* rs = m_renderSystem;
    RenderTextureStage& ts = m_currentTextureStage[stage];
    const RenderTextureStage defaults;
    m_currentTexturesID[stage] = 0;
    rs->setTexture(stage, nullptr);
    if (ts.addressU != defaults.addressU || ts.addressV != defaults.addressV)
    {
        rs->setTextureAddressing(stage, defaults.addressU, defaults.addressV);
    }
    if (ts.filter != defaults.filter)
    {
        rs->setTextureStageFilter(stage, TFT_MAGNIFICATION, defaults.filter);
        rs->setTextureStageFilter(stage, TFT_MINIFICATION, defaults.filter);
    }
    if (ts.colorOp != defaults.colorOp || ts.colorArg1 != defaults.colorArg1 ||
        ts.colorArg2 != defaults.colorArg2)
    {
        rs->setTextureStageColorOp(stage, defaults.colorOp, defaults.colorArg1, defaults.colorArg2);
    }
    if (ts.alphaOp != defaults.alphaOp || ts.alphaArg1 != defaults.alphaArg1 ||
        ts.alphaArg2 != defaults.alphaArg2)
    {
        rs->setTextureStageAlphaOp(stage, defaults.alphaOp, defaults.alphaArg1, defaults.alphaArg2);
    }
    if (ts.texCoordIndex != defaults.texCoordIndex)
    {
        rs->setTextureStageTexCoordIndex(stage, defaults.texCoordIndex);
    }
    // Brings the cache in line with what was just sent; later comparisons against this stage
    // depend on it.
    ts = defaults;
    // The current material may have set this stage: the next material is compared field by field again.
    m_currentMaterial = nullptr;
}

// Draws one batch, first bringing the device to the state it needs: surplus stages off, textures,
// material settings, buffers. The stages come before the material because changing their number
// clears m_currentMaterial and so forces the full comparison.
void RenderEngine::renderObject_(RenderObject& object)
{
    // Objects that joined an earlier batch have 0 here; their geometry is drawn by the head. Empty
    // submissions end here too.
    if (object.dipVerticesNum == 0 || object.dipIndiciesNum == 0)
    {
        return;
    }
    RenderSystemInterface* rs = m_renderSystem;

    // If the last object used 3 stages and this one uses 1, stages 1 and 2 are reset. With as many
    // stages or more the loop does not run.
    for (uint32_t stage = object.textureCount; stage < m_currentTextureStages; ++stage)
    {
        restoreTextureStage_(stage);
    }
    if (object.textureCount > m_currentTextureStages)
    {
        // The current material may have been set with fewer stages: the new ones are compared too.
        m_currentMaterial = nullptr;
    }
    m_currentTextureStages = object.textureCount;

    // Bound for each batch whatever the material, because two batches of one material may differ
    // in their textures alone.
    for (uint32_t stage = 0; stage != object.textureCount; ++stage)
    {
        const RenderTextureInterface* texture = object.textures[stage];
        m_currentTexturesID[stage] = texture->getId();
        rs->setTexture(stage, texture->getImage());
    }

    const RenderMaterial* material = object.material;
    // The same material as before needs no work. For another one each setting is compared with the
    // cache and sent only if it differs; cache and device must be updated together, or a later
    // comparison would skip a needed call.
    if (material != m_currentMaterial)
    {
        m_currentMaterial = material;
        // Only the stages that this object has textures for are compared; the others are at their
        // defaults already.
        for (uint32_t stage = 0; stage != object.textureCount; ++stage)
        {
            RenderTextureStage& current = m_currentTextureStage[stage];
            const RenderTextureStage& wanted = material->textureStage[stage];
            if (current.filter != wanted.filter)
            {
                current.filter = wanted.filter;
                rs->setTextureStageFilter(stage, TFT_MAGNIFICATION, wanted.filter);
                rs->setTextureStageFilter(stage, TFT_MINIFICATION, wanted.filter);
            }
            if (current.addressU != wanted.addressU || current.addressV != wanted.addressV)
            {
                current.addressU = wanted.addressU;
                current.addressV = wanted.addressV;
                rs->setTextureAddressing(stage, wanted.addressU, wanted.addressV);
            }
            if (current.colorOp != wanted.colorOp || current.colorArg1 != wanted.colorArg1 ||
                current.colorArg2 != wanted.colorArg2)
            {
                current.colorOp = wanted.colorOp;
                current.colorArg1 = wanted.colorArg1;
                current.colorArg2 = wanted.colorArg2;
                rs->setTextureStageColorOp(stage, wanted.colorOp, wanted.colorArg1, wanted.colorArg2);
            }
            if (current.alphaOp != wanted.alphaOp || current.alphaArg1 != wanted.alphaArg1 ||
                current.alphaArg2 != wanted.alphaArg2)
            {
                current.alphaOp = wanted.alphaOp;
                current.alphaArg1 = wanted.alphaArg1;
                current.alphaArg2 = wanted.alphaArg2;
                rs->setTextureStageAlphaOp(stage, wanted.alphaOp, wanted.alphaArg1, wanted.alphaArg2);
            }
            if (current.texCoordIndex != wanted.texCoordIndex)
            {
                current.texCoordIndex = wanted.texCoordIndex;
                rs->setTextureStageTexCoordIndex(stage, wanted.texCoordIndex);
            }
        }
        if (m_depthBufferWriteEnable != material->depthBufferWriteEnable)
        {
            m_depthBufferWriteEnable = material->depthBufferWriteEnable;
            rs->setDepthBufferWriteEnable(m_depthBufferWriteEnable);
        }
        if (m_alphaTestEnable != material->alphaTestEnable)
        {
            m_alphaTestEnable = material->alphaTestEnable;
            rs->setAlphaTestEnable(m_alphaTestEnable);
        }
        if (m_alphaBlendEnable != material->alphaBlendEnable)
        {
            m_alphaBlendEnable = material->alphaBlendEnable;
            rs->setAlphaBlendEnable(m_alphaBlendEnable);
        }
        if (m_currentBlendSrc != material->blendSrc)
        {
            m_currentBlendSrc = material->blendSrc;
            rs->setSrcBlendFactor(m_currentBlendSrc);
        }
        if (m_currentBlendDst != material->blendDst)
        {
            m_currentBlendDst = material->blendDst;
            rs->setDstBlendFactor(m_currentBlendDst);
        }
    }

    // The buffers are the same for the whole frame, so this usually sends something only for the
    // first batch after a window, device or buffer change.
    if (object.ibHandle != m_currentIBHandle || object.baseVertexIndex != m_currentBaseVertexIndex)
    {
        m_currentIBHandle = object.ibHandle;
        m_currentBaseVertexIndex = object.baseVertexIndex;
        rs->setIndexBuffer(object.ibHandle);
    }
    if (object.vbHandle != m_currentVBHandle)
    {
        m_currentVBHandle = object.vbHandle;
        rs->setVertexBuffer(object.vbHandle);
    }

    // The indices already point into the whole buffer, so the base is 0 and startVertex only tells
    // where the used vertices begin. Three merged quads behind two others use vertices 8 to 19 and
    // 18 indices from index 12.
    rs->drawIndexedPrimitive(object.primitiveType, object.baseVertexIndex, object.startVertex,
                             object.dipVerticesNum, object.startIndex, object.dipIndiciesNum);
    // Counts draw calls after merging, so it can be far below the number of submitted objects.
    ++m_debugInfo.dips;
}
} // namespace

// False means only that out was null. The new engine still needs a service provider, initialize
// and a window before it can draw.
bool createRenderEngine(RenderServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new RenderEngine();
    return true;
}

// The destructor does not release the device buffers, so finalize has to be called first, while
// the render system still exists. The cast is needed for the delete to reach the concrete class.
void destroyRenderEngine(RenderServiceInterface* service)
{
    delete static_cast<RenderEngine*>(service);
}
} // namespace Ostrel
