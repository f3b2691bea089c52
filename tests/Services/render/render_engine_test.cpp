/*
 * Drives the render engine against a render system that records its calls as text lines, and
 * checks how queued objects become passes, batches and draws. A test usually calls prepare, queues
 * quads or lines between beginScene and endScene, and then reads the recorded lines by count, as
 * draw lines or as a whole trace. Queuing draws nothing yet; the draws are made in endScene.
 * Counts cover the lines since the last clear, so tests clear the calls before the frame they
 * measure. Other tests make the recording system fail on demand and check the engine's answer, its
 * log and the next frame.
 */
#include "Kernel/Core/FactoryPool.h"
#include "Services/render/RenderServiceFixture.h"

#include <map>
#include <sstream>

namespace Ostrel::Tests
{
namespace
{
// A texture over an image of the test's choice, so that two textures can share one image.
class SharedImageTexture final : public RenderTextureInterface
{
public:
    // Reads the size from the image at once, so the image must not be null. The id is the caller's
    // choice and lets two textures differ though their image is the same.
    void setup(const RenderImagePtr& image, uint32_t id)
    {
        m_image = image;
        m_id = id;
        m_rect = Rect(0, 0, image->getHWWidth(), image->getHWHeight());
    }
    const RenderImagePtr& getImage() const override { return m_image; }
    uint32_t getId() const override { return m_id; }
    const Rect& getRect() const override { return m_rect; }
    const Rect& getHWRect() const override { return m_rect; }
    const gx::vec4f& getUV() const override { return m_uv; }
    void setFileName(const const_string& name) override { m_name = name; }
    const const_string& getFileName() const override { return m_name; }
    uint32_t getWidth() const override { return m_rect.right; }
    uint32_t getHeight() const override { return m_rect.bottom; }
    uint32_t getChannels() const override { return m_image->getHWChannels(); }
    void* lock(int* pitch, const Rect& rect, bool readOnly) override
    {
        return m_image->lock(pitch, rect, readOnly);
    }
    void unlock() override { m_image->unlock(); }
    uint32_t getHWWidth() const override { return m_image->getHWWidth(); }
    uint32_t getHWHeight() const override { return m_image->getHWHeight(); }
    uint32_t getHWChannels() const override { return m_image->getHWChannels(); }
    PixelFormat getHWPixelFormat() const override { return m_image->getHWPixelFormat(); }
    size_t getMemoryUse() const override { return 0; }

private:
    RenderImagePtr m_image;
    uint32_t m_id = 0;
    Rect m_rect;
    gx::vec4f m_uv{0.f, 0.f, 1.f, 1.f};
    const_string m_name;
};

class RenderEngineTest : public RenderServiceFixture
{
protected:
    void SetUp() override
    {
        RenderServiceFixture::SetUp();
        m_window = std::make_unique<TestCamera>(m_kernel.str("Window"), Viewport(0.f, 0.f, 800.f, 600.f));
        // Same target as m_window but another viewport and scale, so a change of camera shows in
        // the matrices and the viewport.
        m_cameraB =
            std::make_unique<TestCamera>(m_kernel.str("Window"), Viewport(0.f, 0.f, 400.f, 300.f), 2.f);
    }
    // The textures are released before the base class takes down the texture service and the
    // engine that stand behind them.
    void TearDown() override
    {
        m_texA.reset();
        m_texB.reset();
        m_shared.clear();
        RenderServiceFixture::TearDown();
    }

    // Opens the window, makes two 32 x 32 textures and starts recording afresh.
    void prepare()
    {
        ASSERT_TRUE(openWindow());
        m_texA = m_textures->createTexture(32, 32, 4, PF_DEFAULT, 32, 32);
        m_texB = m_textures->createTexture(32, 32, 4, PF_DEFAULT, 32, 32);
        ASSERT_NE(m_texA, nullptr);
        ASSERT_NE(m_texB, nullptr);
        // Window and texture creation leave calls and log lines behind; with both cleared, a test
        // sees just its own.
        m_system.clearCalls();
        m_kernel.logger().clear();
    }

    RenderTexturePtr sharedTexture(const RenderImagePtr& image)
    {
        // The id counts up from 1000: 1000 for the first texture, 1001 for the second. Unequal ids
        // make sure that a merge can come only from the shared image. m_shared keeps a reference
        // until TearDown.
        auto* texture = static_cast<SharedImageTexture*>(m_sharedFactory.createObject());
        texture->setup(image, 1000 + static_cast<uint32_t>(m_shared.size()));
        m_shared.emplace_back(texture);
        return m_shared.back();
    }

    void quad(const RenderCameraInterface* camera, const RenderMaterial* material,
              const RenderTexturePtr* textures, uint32_t count, const RenderVertex2D* vertices)
    {
        m_render->addRenderQuad(camera, material, textures, count, vertices, 4);
    }

    // The lines of the recorded trace from the first that starts with `from`.
    std::string traceFrom(const std::string& from) const
    {
        std::string text;
        bool on = false;
        for (const std::string& line : m_system.calls())
        {
            on = on || line.rfind(from, 0) == 0;
            if (on)
            {
                text += line + "\n";
            }
        }
        return text;
    }

    // Matches by the start of the line, so a prefix with arguments, such as "setRenderTarget - 1",
    // can count fewer lines than the bare call name.
    size_t countCalls(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& line : m_system.calls())
        {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // A draw line holds the primitive type and, in its last four numbers, first vertex, vertex
    // count, first index and index count.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> result;
        for (const std::string& line : m_system.calls())
        {
            if (line.rfind("drawIndexedPrimitive", 0) == 0)
            {
                result.push_back(line);
            }
        }
        return result;
    }

    std::unique_ptr<TestCamera> m_window;
    std::unique_ptr<TestCamera> m_cameraB;
    RenderTexturePtr m_texA;
    RenderTexturePtr m_texB;
    // Declared before m_shared, so it is destroyed after the vector of textures that came from it.
    FactoryDefault<SharedImageTexture> m_sharedFactory;
    std::vector<RenderTexturePtr> m_shared;
};

TEST_F(RenderEngineTest, CreateRenderWindowMakesTheWhiteTextureBuffersAndStates)
{
    m_system.clearCalls();
    ASSERT_TRUE(openWindow());
    EXPECT_TRUE(m_render->isWindowCreated());
    EXPECT_TRUE(matchesTrace(m_system.trace(), "create_window"));
    EXPECT_TRUE(
        m_kernel.logger().contains("RenderEngine::createRenderWindow:\nwindow resolution [800, 600]\n"
                                   "content resolution [800, 600]\nrender viewport [0.000000 0.000000 "
                                   "800.000000 600.000000]\nfullscreen 0\n"));
    RenderTexturePtr white = m_textures->getTexture(m_kernel.str("__null__"));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getWidth(), 4u);
    EXPECT_EQ(white->getHWChannels(), 3u) << "a 24-bit format gives 3-byte pixels";
    auto* image = static_cast<RecordingImage*>(white->getImage().get());
    for (uint8_t byte : image->bytes())
    {
        ASSERT_EQ(byte, 0xFF);
    }
}

TEST_F(RenderEngineTest, WithoutA24BitFormatTheWhiteTextureHasFourBytePixels)
{
    // Set before the window opens, because the white texture's format is chosen while the window
    // is created.
    m_system.support24Bit = false;
    ASSERT_TRUE(openWindow());
    RenderTexturePtr white = m_textures->getTexture(m_kernel.str("__null__"));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getHWChannels(), 4u);
    EXPECT_EQ(white->getHWPixelFormat(), PF_X8R8G8B8);
    auto* image = static_cast<RecordingImage*>(white->getImage().get());
    // Four pixels of 4 bytes make 16, and the image adds its row padding, so the step from row to
    // row is the pitch and not the pixel width.
    EXPECT_EQ(image->pitch(), static_cast<int>(4 * 4 + RecordingImage::RowPadding));
    for (uint8_t byte : image->bytes())
    {
        ASSERT_EQ(byte, 0xFF);
    }
}

TEST_F(RenderEngineTest, ASecondWindowReplacesTheWhiteTextureInTheCache)
{
    ASSERT_TRUE(openWindow());
    // Taken with the first white texture in the cache; the same count after the second window
    // shows that the old texture left as the new one came.
    const uint32_t count = m_textures->getDebugInfo().textureCount;
    const uint32_t firstId = m_textures->getTexture(m_kernel.str("__null__"))->getId();
    ASSERT_TRUE(openWindow());
    RenderTexturePtr white = m_textures->getTexture(m_kernel.str("__null__"));
    ASSERT_NE(white, nullptr) << "the new white texture is cached";
    EXPECT_NE(white->getId(), firstId);
    EXPECT_EQ(m_textures->getDebugInfo().textureCount, count) << "the first one is gone";
}

TEST_F(RenderEngineTest, EachFailureOfCreateRenderWindowAnswersFalseWithItsLine)
{
    // One way to fail. counter points at a member of the recording system that makes its next
    // matching call fail; lines are the log lines to expect, and an empty list asks for no more
    // than the false answer.
    struct Case
    {
        const char* name;
        int RecordingRenderSystem::*counter;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"window", &RecordingRenderSystem::failCreateWindow, {}},
        {"image",
         &RecordingRenderSystem::failCreateImage,
         {"RenderTextureManager::createWhitePixelTexture_ invalid create null texture 4:4",
          "RenderEngine::createRenderWindow invalid create null texture"}},
        {"index buffer",
         &RecordingRenderSystem::failCreateIndexBuffer,
         {"RenderEngine::recreate2DBuffers_: can't create index buffer for 48000 indicies"}},
        {"vertex buffer", &RecordingRenderSystem::failCreateVertexBuffer, {}},
        {"lock",
         &RecordingRenderSystem::failLockImage,
         {"RenderEngine::createRenderWindow invalid create null texture"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The line about the invalid null texture belongs to two cases, so one left from an
        // earlier case could hide a missing one.
        m_kernel.logger().clear();
        m_system.*c.counter = 1;
        EXPECT_FALSE(openWindow());
        for (const std::string& line : c.lines)
        {
            EXPECT_TRUE(m_kernel.logger().contains(line)) << line << "\n" << m_kernel.logger().text();
        }
        // Back at zero: the failure was used up, so the window creation did reach the intended
        // step.
        EXPECT_EQ(m_system.*c.counter, 0);
    }
    EXPECT_FALSE(m_system.anyBufferLocked());
}

TEST_F(RenderEngineTest, CamerasMakePassesWhenTheyChange)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    const RenderMaterial* blend = material("BlendSprite");
    ASSERT_TRUE(m_render->beginScene());
    quad(m_window.get(), blend, &m_texA, 1, v);
    quad(m_window.get(), blend, &m_texA, 1, v);
    m_render->endScene();
    EXPECT_EQ(countCalls("setProjectionMatrix"), 1u) << "A, A: one pass";
    EXPECT_EQ(draws().size(), 1u);

    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    // The third quad returns to the first camera but not to its pass: a camera is compared with
    // that of the last pass, so A, B, A gives three passes.
    quad(m_window.get(), blend, &m_texA, 1, v);
    quad(m_cameraB.get(), blend, &m_texA, 1, v);
    quad(m_window.get(), blend, &m_texA, 1, v);
    m_render->endScene();
    EXPECT_TRUE(matchesTrace(m_system.trace(), "passes_aba"));
}

TEST_F(RenderEngineTest, TenSpritesOfOneMaterialAndImageMakeOneDraw)
{
    prepare();
    std::vector<RenderVertex2D> vertices = makeQuads(10, 8.f);
    const RenderMaterial* blend = material("BlendSprite");
    ASSERT_TRUE(m_render->beginScene());
    for (int i = 0; i != 10; ++i)
    {
        // Each call queues its own object; the engine joins them later because material, image and
        // camera are the same.
        quad(m_window.get(), blend, &m_texA, 1, vertices.data() + i * 4);
    }
    m_render->endScene();
    EXPECT_TRUE(matchesTrace(m_system.trace(), "ten_sprites"));
    // Ten quads of 4 vertices and 6 indices: 40 vertices and 60 indices in one draw.
    EXPECT_EQ(draws(), std::vector<std::string>{"drawIndexedPrimitive 3 0 0 40 0 60"});
    EXPECT_EQ(m_render->getDebugInfo().dips, 1u);

    // The indices of each quad are rebased onto its place in the shared buffer.
    std::vector<uint8_t>* memory = m_system.indexBufferMemory(1);
    ASSERT_NE(memory, nullptr);
    auto* indices = reinterpret_cast<const uint16_t*>(memory->data());
    // The second six are the first six plus 4, the vertex count of the quad before them.
    const uint16_t expected[12] = {0, 3, 1, 1, 3, 2, 4, 7, 5, 5, 7, 6};
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12), std::vector<uint16_t>(expected, expected + 12));
    // The last index of the tenth quad: its vertices start at 36, and the quad's pattern ends in
    // 2, which gives 38.
    EXPECT_EQ(indices[59], 38);

    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    for (int i = 0; i != 10; ++i)
    {
        // The sixth quad breaks the run into 5, 1 and 4 quads. The second draw therefore starts at
        // vertex 20 and index 30, the third at vertex 24 and index 36.
        quad(m_window.get(), blend, i == 5 ? &m_texB : &m_texA, 1, vertices.data() + i * 4);
    }
    m_render->endScene();
    EXPECT_EQ(draws(), (std::vector<std::string>{"drawIndexedPrimitive 3 0 0 20 0 30",
                                                 "drawIndexedPrimitive 3 0 20 4 30 6",
                                                 "drawIndexedPrimitive 3 0 24 16 36 24"}));
    EXPECT_EQ(m_render->getDebugInfo().dips, 3u);
}

TEST_F(RenderEngineTest, MergingComparesImagesAndMaterialRecords)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    RenderTexturePtr overA1 = sharedTexture(m_texA->getImage());
    RenderTexturePtr overA2 = sharedTexture(m_texA->getImage());
    const RenderMaterial* blend = material("BlendSprite");
    const RenderMaterial* blendCopy = material("ParticleBlend");
    // The states are byte for byte equal, so if these two do not merge, the engine must tell
    // materials apart by their address.
    ASSERT_EQ(std::memcmp(blend, blendCopy, sizeof(RenderMaterial)), 0) << "two records with equal states";

    struct Case
    {
        const char* name;
        std::vector<std::pair<const RenderMaterial*, const RenderTexturePtr*>> objects;
        size_t draws;
    };
    // Just neighbours in the queue are joined: an object of another texture between two equal ones
    // leaves three draws, since reordering could change what is painted over what.
    const Case cases[] = {
        {"two textures over one image", {{blend, &overA1}, {blend, &overA2}}, 1},
        {"equal states in two records", {{blend, &m_texA}, {blendCopy, &m_texA}}, 2},
        {"a run interrupted and resumed", {{blend, &m_texA}, {blend, &m_texB}, {blend, &m_texA}}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_system.clearCalls();
        ASSERT_TRUE(m_render->beginScene());
        for (const auto& [mat, texture] : c.objects)
        {
            quad(m_window.get(), mat, texture, 1, v);
        }
        m_render->endScene();
        EXPECT_EQ(draws().size(), c.draws);
    }
}

TEST_F(RenderEngineTest, LineStripsAndObjectsOfDifferentPassesNeverMerge)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    const RenderMaterial* debug = material("Debug");
    ASSERT_TRUE(m_render->beginScene());
    // Two strips joined into one would draw a line from the end of the first to the start of the
    // second, so equal strips still make two draws. No texture is needed when the count is 0.
    m_render->addRenderLine(m_window.get(), debug, nullptr, 0, v, 4);
    m_render->addRenderLine(m_window.get(), debug, nullptr, 0, v, 4);
    quad(m_window.get(), debug, nullptr, 0, v);
    quad(m_cameraB.get(), debug, nullptr, 0, v);
    m_render->endScene();
    // Each strip uses 4 indices and each quad 6, which puts the draws at index 0, 4, 8 and 14.
    EXPECT_EQ(draws(), (std::vector<std::string>{
                           "drawIndexedPrimitive 2 0 0 4 0 4", "drawIndexedPrimitive 2 0 4 4 4 4",
                           "drawIndexedPrimitive 3 0 8 4 8 6", "drawIndexedPrimitive 3 0 12 4 14 6"}));
}

TEST_F(RenderEngineTest, AOneTextureObjectAfterTwoTextureObjectsResetsStageOne)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    RenderTexturePtr both[2] = {m_texA, m_texB};
    ASSERT_TRUE(m_render->beginScene());
    quad(m_window.get(), material("ExternalAlpha"), both, 2, v);
    quad(m_window.get(), material("ExternalAlpha"), both, 2, v);
    // One texture after two: stage 1 is no longer used and has to be reset, or the states of the
    // two-texture material would stay in force there.
    quad(m_window.get(), material("BlendSprite"), &m_texA, 1, v);
    quad(m_window.get(), material("ExternalAlpha"), both, 2, v);
    m_render->endScene();
    EXPECT_TRUE(matchesTrace(m_system.trace(), "stage_reset"));

    // A reset stage filters linearly again on the device too, not only in the cache.
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    // Material 4 is the first with anisotropic filtering. On stage 1 it sends filter value 3 once
    // for each of the two filter kinds, and the reset by the next quad sends value 2, linear, once
    // for each.
    quad(m_window.get(), material("ExternalAlpha", 4), both, 2, v);
    quad(m_window.get(), material("BlendSprite"), &m_texA, 1, v);
    m_render->endScene();
    EXPECT_EQ(countCalls("setTextureStageFilter 1 0 3"), 1u);
    EXPECT_EQ(countCalls("setTextureStageFilter 1 1 3"), 1u);
    EXPECT_EQ(countCalls("setTextureStageFilter 1 0 2"), 1u) << m_system.trace();
    EXPECT_EQ(countCalls("setTextureStageFilter 1 1 2"), 1u);
}

// A material first drawn with fewer textures than now has stages it never set: they are set when the
// same material comes with more textures.
TEST_F(RenderEngineTest, AMaterialDrawnWithMoreTexturesSetsItsNewStages)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    RenderTexturePtr both[2] = {m_texA, m_texB};
    const RenderMaterial* blend = material("BlendSprite");
    const RenderMaterial* external = material("ExternalAlpha");
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    // With no texture the material becomes the current one without setting a stage, so the next
    // quad may not skip its stage states just because the material is the same.
    quad(m_window.get(), blend, nullptr, 0, v);
    quad(m_window.get(), blend, &m_texA, 1, v);
    // Again one material with a growing count: first stage 0 alone, then stage 1 as well.
    quad(m_window.get(), external, both, 1, v);
    quad(m_window.get(), external, both, 2, v);
    m_render->endScene();
    // The calls before each draw since the previous one.
    std::vector<std::vector<std::string>> before(1);
    // Cuts the trace at the draws: before[k] holds the calls between draw k - 1 and draw k,
    // counted from 0, and the last entry holds what follows the final draw.
    for (const std::string& line : m_system.calls())
    {
        if (line.rfind("drawIndexedPrimitive", 0) == 0)
        {
            before.emplace_back();
        }
        else
        {
            before.back().push_back(line);
        }
    }
    // Four draws give five entries. The quads do not merge, since each differs from the one before
    // in texture count or material.
    ASSERT_EQ(before.size(), 5u) << m_system.trace();
    auto has = [](const std::vector<std::string>& calls, const std::string& call)
    { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    // Builds the line as the recording system writes it: name, stage, operation and two arguments,
    // separated by spaces.
    auto op = [](const char* name, uint32_t stage, uint32_t what, uint32_t one, uint32_t two)
    {
        return std::string(name) + " " + std::to_string(stage) + " " + std::to_string(what) + " " +
               std::to_string(one) + " " + std::to_string(two);
    };
    const RenderTextureStage& blend0 = blend->textureStage[0];
    const RenderTextureStage& external1 = external->textureStage[1];
    // The second draw is the first one of blend with a texture, so stage 0 has to be set before
    // it.
    EXPECT_TRUE(
        has(before[1], op("setTextureStageColorOp", 0, blend0.colorOp, blend0.colorArg1, blend0.colorArg2)))
        << m_system.trace();
    EXPECT_TRUE(has(before[3], op("setTextureStageColorOp", 1, external1.colorOp, external1.colorArg1,
                                  external1.colorArg2)))
        << m_system.trace();
    EXPECT_TRUE(has(before[3], op("setTextureStageAlphaOp", 1, external1.alphaOp, external1.alphaArg1,
                                  external1.alphaArg2)));
}

// Every cached state: the same value is never sent twice in a row; restoreRenderSystemStates_ re-sends
// the whole cache on purpose and is left out.
TEST_F(RenderEngineTest, NoCachedStateIsSentTwiceInARow)
{
    prepare();
    std::vector<RenderVertex2D> v = makeQuads(4, 8.f);
    RenderTexturePtr both[2] = {m_texA, m_texB};
    const char* groups[] = {
        "BlendSprite", "SolidSprite", "Accumulator",       "ExternalAlpha", "ExternalAlpha_OnlyColor",
        "OnlyColor",   "Debug",       "ParticleIntensive", "ParticleBlend"};
    // The list of groups is shifted by one in each frame, so the states carried over from the
    // frame before meet another first group.
    for (int frame = 0; frame != 3; ++frame)
    {
        ASSERT_TRUE(m_render->beginScene());
        for (int g = 0; g != 9; ++g)
        {
            // The four materials change addressing and filter and then return to the first, which
            // a cache must notice as real changes.
            for (uint32_t k : {0u, 3u, 5u, 0u})
            {
                const RenderMaterial* mat = material(groups[(g + frame) % 9], k);
                // Both ExternalAlpha groups match by their common beginning and get two textures;
                // the others get one, so the use of stage 1 comes and goes along the way.
                uint32_t count = std::string(groups[(g + frame) % 9]).rfind("ExternalAlpha", 0) == 0 ? 2 : 1;
                quad(g % 2 == 0 ? m_window.get() : m_cameraB.get(), mat, both, count, v.data() + (k % 4) * 4);
            }
            m_render->addRenderLine(m_window.get(), material("Debug"), nullptr, 0, v.data(), 5);
        }
        m_render->endScene();
        m_render->swapBuffers();
    }
    // Guards against an empty proof: 36 quads and 9 strips in each of 3 frames are 135 objects,
    // none of which can merge with its neighbour.
    ASSERT_GT(draws().size(), 50u);
    // The value last sent for each state. prepare cleared the earlier calls, so the first line of
    // a state has nothing to be compared with and passes.
    std::map<std::string, std::string> last;
    const char* cached[] = {"setTextureAddressing",
                            "setTextureStageFilter",
                            "setTextureStageColorOp",
                            "setTextureStageAlphaOp",
                            "setTextureStageTexCoordIndex",
                            "setSrcBlendFactor",
                            "setDstBlendFactor",
                            "setDepthBufferWriteEnable",
                            "setAlphaTestEnable",
                            "setAlphaBlendEnable",
                            "setVertexBuffer",
                            "setIndexBuffer",
                            "setVertexDeclaration"};
    for (const std::string& line : m_system.calls())
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // Matrices, viewports, draws and other calls not listed are passed over.
        if (std::find(std::begin(cached), std::end(cached), name) == std::end(cached))
        {
            continue;
        }
        std::string key = name;
        std::string rest;
        std::getline(words, rest);
        // The stage (and the filter kind) name the state; the rest is its value.
        std::istringstream fields(rest);
        std::vector<std::string> values((std::istream_iterator<std::string>(fields)),
                                        std::istream_iterator<std::string>());
        // Stage filters need two key fields, the other texture calls one and the rest none. For
        // "setTextureStageFilter 1 0 3" the key ends in 1 0 and the value is 3, so stage 1 has a
        // separate record for each filter kind.
        size_t keyFields = name == "setTextureStageFilter" ? 2 : (name.rfind("setTexture", 0) == 0 ? 1 : 0);
        std::string value;
        for (size_t i = 0; i != values.size(); ++i)
        {
            (i < keyFields ? key : value) += " " + values[i];
        }
        auto it = last.find(key);
        EXPECT_TRUE(it == last.end() || it->second != value) << "sent again: " << line;
        last[key] = value;
    }
}

TEST_F(RenderEngineTest, RenderTargetCallsFollowTheCamerasTargetName)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    TestCamera none(m_kernel.str(""), Viewport(0.f, 0.f, 800.f, 600.f));
    TestCamera other(m_kernel.str("Offscreen"), Viewport(0.f, 0.f, 800.f, 600.f));
    TestCamera third(m_kernel.str("Third"), Viewport(0.f, 0.f, 800.f, 600.f));
    const RenderMaterial* blend = material("BlendSprite");

    ASSERT_TRUE(m_render->beginScene());
    quad(m_window.get(), blend, &m_texA, 1, v);
    quad(&none, blend, &m_texA, 1, v);
    m_render->endScene();
    EXPECT_EQ(countCalls("setRenderTarget"), 0u) << "\"Window\" and the empty name change nothing";

    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    // Five quads with four changes of target name: to Offscreen, to Window, back to Offscreen and
    // to Third. The second Third quad adds no call.
    quad(&other, blend, &m_texA, 1, v);
    quad(m_window.get(), blend, &m_texA, 1, v);
    quad(&other, blend, &m_texA, 1, v);
    quad(&third, blend, &m_texA, 1, v);
    quad(&third, blend, &m_texA, 1, v);
    m_render->endScene();
    EXPECT_EQ(countCalls("setRenderTarget - 1"), 4u) << m_system.trace();
    EXPECT_EQ(countCalls("setRenderTarget"), 4u);
}

TEST_F(RenderEngineTest, ViewportsMapTheCameraIntoTheRenderViewport)
{
    // The window is 800 x 600 and the content 1024 x 768, so the result below shows which one
    // scales the camera: by the content width the left edge would be 100 + 200 / 1024 * 400, about
    // 178, and not 200.
    ASSERT_TRUE(m_render->createRenderWindow(Resolution(800, 600), Resolution(1024, 768),
                                             Viewport(100.f, 50.f, 500.f, 350.f), 32, false, nullptr, 0, 0));
    RenderTexturePtr texture = m_textures->createTexture(4, 4, 4, PF_DEFAULT, 4, 4);
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    TestCamera camera(m_kernel.str("Window"), Viewport(200.f, 150.f, 600.f, 450.f));
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    quad(&camera, material("BlendSprite"), &texture, 1, v);
    m_render->endScene();
    // 100 + 200 / 800 * 400, 50 + 150 / 600 * 300, 100 + 600 / 800 * 400, 50 + 450 / 600 * 300.
    EXPECT_EQ(countCalls("setViewport 200 125 400 275"), 1u) << m_system.trace();
}

TEST_F(RenderEngineTest, ObjectsBeyondTheLimitsAreRefusedWithTheirLines)
{
    prepare();
    std::vector<RenderVertex2D> v = makeQuads(2000, 1.f);
    const RenderMaterial* blend = material("BlendSprite");
    CaptureLogger& log = m_kernel.logger();

    ASSERT_TRUE(m_render->beginScene());
    // One more than the queue holds. Each strip has 2 vertices, so 4000 of them use 8000 and stay
    // well under the vertex buffer's 32000.
    for (int i = 0; i != 4001; ++i)
    {
        m_render->addRenderLine(m_window.get(), blend, &m_texA, 1, v.data(), 2);
    }
    EXPECT_EQ(log.countContaining("RenderEngine::renderObject2D max render objects 4000"), 1u);
    m_render->endScene();
    EXPECT_EQ(draws().size(), 4000u);

    log.clear();
    ASSERT_TRUE(m_render->beginScene());
    std::vector<std::unique_ptr<TestCamera>> cameras;
    for (int i = 0; i != 202; ++i)
    {
        // The cameras have equal targets and viewports, so it is the object, not its values, that
        // opens a new pass.
        cameras.push_back(std::make_unique<TestCamera>(m_kernel.str("Window"), Viewport(0.f, 0.f, 8.f, 8.f)));
    }
    for (int i = 0; i != 200; ++i)
    {
        quad(cameras[i].get(), blend, &m_texA, 1, v.data());
    }
    quad(cameras[200].get(), blend, &m_texA, 1, v.data());
    EXPECT_EQ(log.countContaining("RenderEngine::renderObject2D max render passes 200"), 1u);
    // The refused camera is not taken for the last pass's.
    quad(cameras[200].get(), blend, &m_texA, 1, v.data());
    EXPECT_EQ(log.countContaining("RenderEngine::renderObject2D max render passes 200"), 2u);
    quad(cameras[199].get(), blend, &m_texA, 1, v.data());
    EXPECT_EQ(log.countContaining("max render passes"), 2u) << "the last pass's own camera still joins it";
    // The queue is complete; from here the calls of endScene alone are counted.
    m_system.clearCalls();
    m_render->endScene();
    EXPECT_EQ(countCalls("setProjectionMatrix"), 200u);
    EXPECT_EQ(draws().size(), 200u) << "the last pass's two quads merge";

    log.clear();
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    // The limit is exclusive: 7999 vertices pass and 8000 do not. Whole quads are indexed, 7999 /
    // 4 = 1999 of them with 6 indices each, hence 11994 indices in the draw line.
    m_render->addRenderQuad(m_window.get(), blend, &m_texA, 1, v.data(), 7999);
    m_render->addRenderQuad(m_window.get(), blend, &m_texA, 1, v.data(), 8000);
    EXPECT_TRUE(log.contains("RenderEngine::addRenderQuad count 8000 > max count 8000"));
    m_render->endScene();
    m_render->addRenderLine(m_window.get(), blend, &m_texA, 1, v.data(), 4000);
    EXPECT_TRUE(log.contains("RenderEngine::addRenderLine count 4000 > max count 4000"));
    EXPECT_EQ(draws(), std::vector<std::string>{"drawIndexedPrimitive 3 0 0 7999 0 11994"});

    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    m_render->addRenderLine(m_window.get(), blend, &m_texA, 1, v.data(), 3999);
    m_render->endScene();
    EXPECT_EQ(draws(), std::vector<std::string>{"drawIndexedPrimitive 2 0 0 3999 0 3999"});
}

TEST_F(RenderEngineTest, BadObjectsAreDroppedNullPointersSilently)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const RenderMaterial* blend = material("BlendSprite");
    // Null in the second place, so the log names texture 1, counted from 0.
    RenderTexturePtr withNull[2] = {m_texA, nullptr};
    RenderTexturePtr three[3] = {m_texA, m_texB, m_texA};
    CaptureLogger& log = m_kernel.logger();
    ASSERT_TRUE(m_render->beginScene());
    // Missing vertices or indices are dropped without a word; the log is checked before the calls
    // that do report.
    m_render->renderObject2D(m_window.get(), blend, &m_texA, 1, PT_TRIANGLELIST, nullptr, 4, indices, 6);
    m_render->renderObject2D(m_window.get(), blend, &m_texA, 1, PT_TRIANGLELIST, v, 4, nullptr, 6);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    m_render->renderObject2D(nullptr, blend, &m_texA, 1, PT_TRIANGLELIST, v, 4, indices, 6);
    m_render->renderObject2D(m_window.get(), nullptr, &m_texA, 1, PT_TRIANGLELIST, v, 4, indices, 6);
    m_render->renderObject2D(m_window.get(), blend, nullptr, 1, PT_TRIANGLELIST, v, 4, indices, 6);
    m_render->renderObject2D(m_window.get(), blend, withNull, 2, PT_TRIANGLELIST, v, 4, indices, 6);
    m_render->renderObject2D(m_window.get(), blend, three, 3, PT_TRIANGLELIST, v, 4, indices, 6);
    for (const char* line :
         {"RenderEngine::renderObject2D camera == NULL", "RenderEngine::renderObject2D _material == NULL",
          "RenderEngine::renderObject2D _textures == NULL", "RenderEngine::renderObject2D _texture 1 is null",
          "RenderEngine::renderObject2D texture count 3 > max 2"})
    {
        EXPECT_TRUE(log.contains(line)) << line;
    }
    m_render->endScene();
    EXPECT_TRUE(draws().empty());
}

TEST_F(RenderEngineTest, FramesThatCannotBeBatchedDrawNothingAndStillEnd)
{
    prepare();
    std::vector<RenderVertex2D> v = makeQuads(2000, 1.f);
    std::vector<uint16_t> manyIndices(48001, 0);
    const RenderMaterial* blend = material("BlendSprite");
    CaptureLogger& log = m_kernel.logger();

    // A frame that has to fail: queue runs inside an open scene and may also arm a failure, and
    // line is what the log must then hold.
    struct Case
    {
        const char* name;
        std::function<void()> queue;
        std::string line;
    };
    auto oneQuad = [&] { m_render->addRenderQuad(m_window.get(), blend, &m_texA, 1, v.data(), 4); };
    const Case cases[] = {
        {"over 32000 vertices",
         [&]
         {
             // Each strip is within its own limit of 3999, but the ninth brings the sum from 31992
             // to 35991, past 32000.
             for (int i = 0; i != 9; ++i)
             {
                 m_render->addRenderLine(m_window.get(), blend, &m_texA, 1, v.data(), 3999);
             }
         },
         "RenderEngine::makeBatches_: vertex buffer overflow"},
        {"over 48000 indices",
         [&]
         {
             // The object is accepted when queued, since its 48001 indices are measured against
             // the buffer when the batches are made.
             m_render->renderObject2D(m_window.get(), blend, &m_texA, 1, PT_TRIANGLELIST, v.data(), 4,
                                      manyIndices.data(), 48001);
         },
         "RenderEngine::makeBatches_: indecies buffer overflow"},
        {"vertex lock",
         [&]
         {
             m_system.failLockVertexBuffer = 1;
             oneQuad();
         },
         "RenderEngine::makeBatches_: failed to lock vertex buffer"},
        {"index lock",
         [&]
         {
             m_system.failLockIndexBuffer = 1;
             oneQuad();
         },
         "RenderEngine::makeBatches_: failed to lock indecies buffer"},
        {"index unlock",
         [&]
         {
             m_system.failUnlockIndexBuffer = 1;
             oneQuad();
         },
         "Error: failed to unlock indices buffer"},
        {"vertex unlock",
         [&]
         {
             m_system.failUnlockVertexBuffer = 1;
             oneQuad();
         },
         "Error: failed to unlock vertex buffer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.clear();
        m_system.clearCalls();
        // The frame goes through all its steps though nothing is drawn: beginScene has been
        // called, so endScene has to reach the render system as well.
        ASSERT_TRUE(m_render->beginScene());
        c.queue();
        m_render->endScene();
        m_render->swapBuffers();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(draws().empty());
        ASSERT_GE(m_system.calls().size(), 2u);
        EXPECT_EQ(m_system.calls()[m_system.calls().size() - 2], "endScene");
        EXPECT_EQ(m_system.calls().back(), "swapBuffers");
        EXPECT_FALSE(m_system.anyBufferLocked()) << "a failed index lock unlocks the vertex buffer";
    }
    // The next frame draws again.
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    oneQuad();
    m_render->endScene();
    EXPECT_EQ(draws().size(), 1u);
}

TEST_F(RenderEngineTest, FrameRecordsCountQuadsFramesAndDrawCalls)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 2, 2);
    const RenderMaterial* blend = material("BlendSprite");
    ASSERT_TRUE(m_render->beginScene());
    quad(m_window.get(), blend, &m_texA, 1, v);
    // Without debug mode these three stay at zero, though the quad is queued.
    EXPECT_EQ(m_render->getDebugInfo().fillrate, 0.0);
    EXPECT_EQ(m_render->getDebugInfo().object, 0u);
    EXPECT_EQ(m_render->getDebugInfo().triangle, 0u);
    m_render->enableDebugMode(true);
    quad(m_window.get(), blend, &m_texA, 1, v);
    // The strip adds nothing to the three records; the quad alone gives 2 x 2 = 4 of fill, one
    // object and two triangles.
    m_render->addRenderLine(m_window.get(), blend, &m_texA, 1, v, 4);
    EXPECT_NEAR(m_render->getDebugInfo().fillrate, 4.0, 1e-6);
    EXPECT_EQ(m_render->getDebugInfo().object, 1u);
    EXPECT_EQ(m_render->getDebugInfo().triangle, 2u);
    m_render->endScene();
    m_render->swapBuffers();
    // Both quads merge into one draw and the strip is the second, so the quad queued before debug
    // mode was on is drawn like the other.
    EXPECT_EQ(m_render->getDebugInfo().dips, 2u);
    EXPECT_EQ(m_render->getDebugInfo().frameCount, 1u);

    ASSERT_TRUE(m_render->beginScene());
    EXPECT_EQ(m_render->getDebugInfo().fillrate, 0.0) << "each frame counts afresh";
    m_render->endScene();
    m_render->swapBuffers();
    EXPECT_EQ(m_render->getDebugInfo().frameCount, 2u);
    EXPECT_EQ(m_render->getDebugInfo().dips, 0u);
    m_render->resetFrameCount();
    EXPECT_EQ(m_render->getDebugInfo().frameCount, 0u);
}

TEST_F(RenderEngineTest, VSyncReachesTheRenderSystemOnlyWhenItChangesOnAWindow)
{
    m_system.clearCalls();
    // Without a window the flag is just stored, and createRenderWindow passes it on later.
    m_render->setVSync(true);
    EXPECT_EQ(countCalls("setVSync"), 0u) << "no window yet";
    EXPECT_TRUE(m_render->getVSync());
    ASSERT_TRUE(openWindow());
    EXPECT_EQ(countCalls("createRenderWindow 800x600 32 0 1 0 0"), 1u)
        << "the stored flag goes to the window";
    m_render->setVSync(true);
    EXPECT_EQ(countCalls("setVSync"), 0u);
    m_render->setVSync(false);
    EXPECT_EQ(countCalls("setVSync 0"), 1u);
    m_render->onWindowClose();
    m_render->onWindowMovedOrResized();
    m_render->changeWindowMode(Resolution(640, 480), Resolution(800, 600), Viewport(0.f, 0.f, 640.f, 480.f),
                               true);
    EXPECT_EQ(countCalls("onWindowClose"), 1u);
    EXPECT_EQ(countCalls("onWindowMovedOrResized"), 1u);
    EXPECT_EQ(countCalls("changeWindowMode 640x480 1"), 1u);
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::changeWindowMode:\nwindow resolution [640, 480]"));
}

TEST_F(RenderEngineTest, DeviceLossForgetsBindingsAndRestoreRebuildsThem)
{
    prepare();
    RenderVertex2D v[4];
    makeQuad(v, 0, 0, 10, 10);
    const RenderMaterial* blend = material("BlendSprite");
    ASSERT_TRUE(m_render->beginScene());
    // This frame fills the engine's cache with bindings and states, so the loss below has
    // something to forget.
    quad(m_window.get(), blend, &m_texA, 1, v);
    m_render->endScene();

    m_system.clearCalls();
    m_system.loseDevice();
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::onRenderSystemDeviceLost"));
    // A render system that cannot start a scene makes the engine's beginScene answer false as
    // well.
    m_system.beginSceneAnswer = false;
    EXPECT_FALSE(m_render->beginScene());
    m_system.beginSceneAnswer = true;
    EXPECT_TRUE(m_system.restoreDevice());
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::onRenderSystemDeviceRestored"));
    ASSERT_TRUE(m_render->beginScene());
    // The same quad as before the loss: the trace shows what has to be sent again, though the
    // material has not changed.
    quad(m_window.get(), blend, &m_texA, 1, v);
    m_render->endScene();
    EXPECT_TRUE(matchesTrace(m_system.trace(), "device_loss"));

    // Restoring makes the buffers anew, so one failed index buffer is enough to make the whole
    // restore answer false.
    m_system.failCreateIndexBuffer = 1;
    EXPECT_FALSE(m_system.restoreDevice());
    EXPECT_TRUE(
        m_kernel.logger().contains("RenderEngine::onRenderSystemDeviceRestored invalid recreate buffers"));
}

TEST_F(RenderEngineTest, ATextureTargetLastsUntilTheNextBeginScene)
{
    prepare();
    RenderTexturePtr target = m_textures->createRenderTargetTexture(64, 64, 4, PF_DEFAULT);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(m_render->beginScene());
    EXPECT_EQ(countCalls("setRenderTarget"), 0u) << "no call when no target was set";
    m_system.clearCalls();
    // The target is set inside a scene and stays after endScene; the beginScene that follows is
    // part of the compared trace.
    m_render->setRenderTarget(target, true);
    m_render->endScene();
    ASSERT_TRUE(m_render->beginScene());
    EXPECT_TRUE(matchesTrace(m_system.trace(), "render_target"));
    m_render->endScene();
    m_system.clearCalls();
    ASSERT_TRUE(m_render->beginScene());
    EXPECT_EQ(countCalls("setRenderTarget"), 0u);
    m_render->endScene();
}

TEST_F(RenderEngineTest, InitializeRefusesCapacitiesThat16BitIndicesCannotAddress)
{
    // A 16-bit index reaches vertices 0 to 65535. With 65536 vertices the last one is number 65535
    // and still fits; with 65537 it would be number 65536, which does not.
    EXPECT_FALSE(m_render->initialize(65537, 48000));
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::initialize vertex count 65537 > max 65536"));
    EXPECT_TRUE(m_render->initialize(65536, 48000));
}

TEST_F(RenderEngineTest, ImageSizesFollowTheFormatTable)
{
    struct Case
    {
        uint32_t width, height, depth, format;
        size_t bytes;
    };
    // Worked sizes: 256 x 256 with 4 bytes a pixel is 262144, and 100 x 50 with 3 bytes is 15000.
    // Formats 17 and 19 are counted in blocks of 4 x 4 pixels, with sizes rounded up: 5 x 5 takes
    // 2 x 2 blocks, 32 bytes at 8 a block and 64 at 16. Depth multiplies the result, and the
    // formats of the last three rows give 0.
    const Case cases[] = {
        {256, 256, 1, 12, 262144}, {256, 256, 1, 17, 32768}, {256, 256, 1, 21, 65536},
        {256, 256, 2, 1, 131072},  {100, 50, 1, 10, 15000},  {100, 50, 1, 26, 20000},
        {5, 5, 1, 17, 32},         {5, 5, 1, 19, 64},        {4, 4, 1, 6, 0},
        {4, 4, 1, 29, 0},          {4, 4, 1, 31, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_render->getMemorySize(c.width, c.height, c.depth, PixelFormat(c.format)), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
    }
}
} // namespace
} // namespace Ostrel::Tests
