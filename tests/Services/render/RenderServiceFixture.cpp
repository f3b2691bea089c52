/*
 * Builds and takes down the render services that the render tests share, and supplies quads and
 * trace comparison. SetUp creates each service, registers it under its name and initializes it,
 * going from the archive and codecs to the render engine, the textures and the materials. TearDown
 * goes roughly the other way. The quad helpers fill vertices for the tests to queue, and
 * matchesTrace checks a recorded call list against a stored file or rewrites that file.
 */
#include "Services/render/RenderServiceFixture.h"

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Ostrel::Tests
{
// Writes four vertices, going round the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1), with
// texture coordinates from 0 to 1 in both sets. out must have room for four.
void makeQuad(RenderVertex2D* out, float x0, float y0, float x1, float y1, uint32_t colour)
{
    out[0] = RenderVertex2D{gx::vec3f(x0, y0, 0.f), colour, gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 0.f)};
    out[1] = RenderVertex2D{gx::vec3f(x1, y0, 0.f), colour, gx::vec2f(1.f, 0.f), gx::vec2f(1.f, 0.f)};
    out[2] = RenderVertex2D{gx::vec3f(x1, y1, 0.f), colour, gx::vec2f(1.f, 1.f), gx::vec2f(1.f, 1.f)};
    out[3] = RenderVertex2D{gx::vec3f(x0, y1, 0.f), colour, gx::vec2f(0.f, 1.f), gx::vec2f(0.f, 1.f)};
}

// Quads stand in rows of 100, four vertices each, so quad q starts at vertex q * 4. With size 2,
// quad 205 has column 5 and row 2 and starts at x 10, y 4.
std::vector<RenderVertex2D> makeQuads(uint32_t count, float size)
{
    std::vector<RenderVertex2D> vertices(count * 4);
    for (uint32_t q = 0; q != count; ++q)
    {
        float x = static_cast<float>(q % 100) * size;
        float y = static_cast<float>(q / 100) * size;
        makeQuad(vertices.data() + q * 4, x, y, x + size, y + size);
    }
    return vertices;
}

::testing::AssertionResult matchesTrace(const std::string& trace, const std::string& name)
{
    std::string path = std::string(RENDER_TRACE_DIR) + "/" + name + ".txt";
    const char* update = std::getenv("ENGINEHOST_UPDATE_TRACES");
    // Any other value of the variable, such as 0, still compares.
    if (update != nullptr && std::string(update) == "1")
    {
        // Binary mode here and in the read below leaves line ends alone, so the comparison is byte
        // for byte.
        std::ofstream(path, std::ios::binary) << trace;
        return ::testing::AssertionSuccess();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return ::testing::AssertionFailure() << "no trace file " << path << "; this run's trace:\n" << trace;
    }
    std::stringstream expected;
    expected << file.rdbuf();
    if (expected.str() == trace)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "trace differs from " << path << "\nexpected:\n"
                                         << expected.str() << "actual:\n"
                                         << trace;
}

// A failed ASSERT leaves this method at once, so the later pointers stay null; TearDown relies on
// that and tests each one.
void RenderServiceFixture::SetUp()
{
    ServiceProviderInterface* provider = m_kernel.provider();
    ASSERT_TRUE(m_kernel.mounted());
    ASSERT_TRUE(createArchiveService(&m_archive));
    m_archive->setServiceProvider(provider);
    ASSERT_TRUE(provider->registerService("ArchiveService", m_archive));
    ASSERT_TRUE(createCodecEngine(&m_codecs));
    m_codecs->setServiceProvider(provider);
    ASSERT_TRUE(provider->registerService("CodecService", m_codecs));
    ASSERT_TRUE(createImageCodecPlugin(&m_imageCodecs));
    ASSERT_TRUE(m_imageCodecs->initialize(provider));
    m_system.setServiceProvider(provider);
    ASSERT_TRUE(provider->registerService("RenderSystem", &m_system));
    ASSERT_TRUE(createRenderEngine(&m_render));
    ASSERT_TRUE(provider->registerService("RenderService", m_render));
    m_render->setServiceProvider(provider);
    ASSERT_TRUE(m_render->initialize(32000, 48000));
    ASSERT_TRUE(createRenderTextureManager(&m_textures));
    ASSERT_TRUE(provider->registerService("RenderTextureManager", m_textures));
    m_textures->setServiceProvider(provider);
    ASSERT_TRUE(m_textures->initialize());
    ASSERT_TRUE(createRenderMaterialManager(&m_materials));
    ASSERT_TRUE(provider->registerService("RenderMaterialManager", m_materials));
    m_materials->setServiceProvider(provider);
    ASSERT_TRUE(m_materials->initialize());
}

void RenderServiceFixture::TearDown()
{
    ServiceProviderInterface* provider = m_kernel.provider();
    if (m_materials != nullptr)
    {
        m_materials->finalize();
        provider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(m_materials);
    }
    // The engine is finalized ahead of the texture service but destroyed after it, which is why it
    // is tested twice.
    if (m_render != nullptr)
    {
        m_render->finalize();
    }
    if (m_textures != nullptr)
    {
        m_textures->finalize();
        provider->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_textures);
    }
    if (m_render != nullptr)
    {
        provider->unregisterService("RenderService");
        destroyRenderEngine(m_render);
    }
    // m_system is a member of the fixture, so it is just taken out of the provider and not
    // destroyed.
    provider->unregisterService("RenderSystem");
    if (m_imageCodecs != nullptr)
    {
        m_imageCodecs->finalize();
    }
    if (m_codecs != nullptr)
    {
        provider->unregisterService("CodecService");
        destroyCodecEngine(m_codecs);
    }
    if (m_archive != nullptr)
    {
        provider->unregisterService("ArchiveService");
        destroyArchiveService(m_archive);
    }
}

bool RenderServiceFixture::openWindow()
{
    return m_render->createRenderWindow(Resolution(800, 600), Resolution(800, 600),
                                        Viewport(0.f, 0.f, 800.f, 600.f), 32, false, nullptr, 0, 0);
}

const RenderMaterial* RenderServiceFixture::material(const char* group, uint32_t index)
{
    // An unknown group gives null here, as does an index past the group's eight materials.
    const RenderMaterialGroup* found = m_materials->getMaterialGroup(m_kernel.str(group));
    return found != nullptr ? found->getMaterial(index) : nullptr;
}
} // namespace Ostrel::Tests
