/*
 * Tests the particle service on top of the real particle system, using effect files written to a
 * mounted folder. A recorder is registered as the particle system; it notes each buffer and flush,
 * then forwards the call, so tests can see what the service passed on as well as what came back.
 * The remaining tests cover the log line for each failed load, reuse of the read buffer, the
 * per-frame particle budget and a missing particle system.
 */
#include "Kernel/Config/ConfigTestKernel.h"
#include "Services/ParticleServiceInterface.h"
#include "Shims/Particles/ParticleFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// Source text that makeParticles turns into the bytes of an effect file. The step and rate fix the
// particle count checked below, while the maximum and the life are too large to affect it.
const char* const Effect = R"(
atlas "textures/sparks.png" 64 64
frame 0 0 64 64
emitter "fire"
 step 20
 interval 0 2000
 type
  rate 100
  max 1000
  life 100000
 end
end
)";

// The real particle system, with a note of every buffer it is handed.
class RecordingParticleSystem final : public ServiceBase<ParticleSystemInterface>
{
public:
    explicit RecordingParticleSystem(ParticleSystemInterface* system) : m_system(system) {}

    // Stores the address and size but copies no bytes. The service reuses its buffer, so the
    // contents behind an older entry may have been overwritten.
    ParticleEmitterContainerInterfacePtr
    createEmitterContainerFromMemory(const const_string& name, const void* buffer, size_t size) override
    {
        buffers.push_back(Buffer{std::string(name.c_str()), buffer, size});
        return m_system->createEmitterContainerFromMemory(name, buffer, size);
    }

    bool flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter, ParticleMesh* meshes,
                      ParticleVertices* vertices, uint32_t maxParticle, EmitterRenderFlush& flush) override
    {
        // Counted before forwarding, so a flush that the real system refuses is counted as well.
        ++flushes;
        return m_system->flushEmitter(world, emitter, meshes, vertices, maxParticle, flush);
    }

    struct Buffer
    {
        std::string name;
        // For comparing addresses only; never read through it.
        const void* data;
        size_t size;
    };
    std::vector<Buffer> buffers;
    int flushes = 0;

private:
    // Not owned: the fixture destroys the real system after deleting the recorder.
    ParticleSystemInterface* m_system;
};

class ParticleEngineTest : public ::testing::Test
{
protected:
    // The recorder has to be registered under the name the service looks up, in place of the real
    // system it wraps. The log is cleared last so that lines from the setup are not counted in a
    // test.
    void SetUp() override
    {
        ASSERT_TRUE(m_kernel.mounted());
        ASSERT_TRUE(m_kernel.fileService()->mountFileSystem(m_kernel.str("effects"), const_string::none(),
                                                            m_kernel.folder(m_kernel.dir().path()),
                                                            m_kernel.str("dir"), false));
        ASSERT_TRUE(createAstralaxParticleSystem(&m_particleSystem));
        m_particleSystem->setServiceProvider(m_kernel.provider());
        m_recorder = new RecordingParticleSystem(m_particleSystem);
        m_kernel.provider()->registerService("ParticleSystem", m_recorder);
        ASSERT_FALSE(createParticleEngine(nullptr));
        ASSERT_TRUE(createParticleEngine(&m_service));
        m_service->setServiceProvider(m_kernel.provider());
        m_kernel.logger().clear();
    }

    // The service goes first, while the system it uses is still registered. The recorder is
    // unregistered before it is deleted, and the real system outlives the recorder that points to
    // it.
    void TearDown() override
    {
        destroyParticleEngine(m_service);
        m_kernel.provider()->unregisterService("ParticleSystem");
        delete m_recorder;
        destroyAstralaxParticleSystem(m_particleSystem);
        m_kernel.fileService()->unmountFileSystem(m_kernel.str("effects"));
    }

    ParticleEmitterContainerInterfacePtr load(const char* path)
    {
        return m_service->createEmitterContainerFromFile(m_kernel.str("effects"), m_kernel.str(path));
    }

    Tests::ConfigTestKernel m_kernel;
    ParticleSystemInterface* m_particleSystem = nullptr;
    RecordingParticleSystem* m_recorder = nullptr;
    ParticleServiceInterface* m_service = nullptr;
};
} // namespace

TEST_F(ParticleEngineTest, AContainerFromARealFileRunsOnTheParticleSystem)
{
    std::string bytes = Tests::makeParticles(Effect);
    ASSERT_FALSE(bytes.empty());
    m_kernel.write("fx/fire.ptc", bytes);

    ParticleEmitterContainerInterfacePtr container = load("fx/fire.ptc");
    ASSERT_NE(container, nullptr);
    // A successful load logs nothing at all.
    EXPECT_TRUE(m_kernel.logger().lines().empty()) << m_kernel.logger().text();
    ASSERT_EQ(m_recorder->buffers.size(), 1u);
    EXPECT_EQ(m_recorder->buffers[0].name, "fx/fire.ptc");
    EXPECT_EQ(m_recorder->buffers[0].size, bytes.size());
    EXPECT_EQ(container->getReference(), 1) << "the service keeps no reference of its own";
    ASSERT_EQ(container->getAtlas().size(), 1u);
    EXPECT_STREQ(container->getAtlas()[0].c_str(), "textures/sparks.png");

    ParticleEmitterInterface* emitter = container->createEmitter(m_kernel.str("fire"));
    ASSERT_NE(emitter, nullptr);
    emitter->play();
    // 100 ms at a step of 20 ms is five steps, and a rate of 100 a second gives 100 * 0.02 = 2
    // particles a step, hence the 10 expected below.
    EXPECT_TRUE(emitter->update(100.f)); // five steps of two particles
    std::vector<ParticleMesh> meshes(4);
    // Sized to the same limit that is passed to flushEmitter, so the system cannot write past the
    // end.
    std::vector<ParticleVertices> vertices(MaxParticleFlush);
    EmitterRenderFlush flush = {0, 0};
    ASSERT_TRUE(m_service->flushEmitter(gx::mat4f::identity(), emitter, meshes.data(), vertices.data(),
                                        MaxParticleFlush, flush));
    EXPECT_EQ(m_recorder->flushes, 1);
    EXPECT_EQ(flush.meshCount, 1u);
    EXPECT_EQ(flush.particleCount, 10u);
    // The emitter came from this container and is given back while the container is still alive.
    container->releaseEmitter(emitter);
}

TEST_F(ParticleEngineTest, UnreadableOrRefusedFilesAnswerNullWithTheirLines)
{
    // One load that must fail: whether the particle system gets to see the bytes, and the exact
    // last log line.
    struct Case
    {
        const char* name;
        const char* path;
        const char* content; // null: no file
        bool systemAsked;
        const char* line;
    };
    const Case cases[] = {
        {"a missing file", "fx/missing.ptc", nullptr, false,
         "ParticleEngine effects can't open file fx/missing.ptc\n"},
        {"a file the particle system refuses", "fx/junk.ptc", "not a particle file at all", true,
         "ParticleEngine can't create emitter container 'fx/junk.ptc'\n"},
        {"an empty file, refused before the particle system is asked", "fx/empty.ptc", "", false,
         "ParticleEngine can't create emitter container 'fx/empty.ptc'\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        if (test.content != nullptr)
        {
            m_kernel.write(test.path, test.content);
        }
        // The cases share one fixture, so the notes and the log of the previous case have to go
        // first.
        m_recorder->buffers.clear();
        m_kernel.logger().clear();
        EXPECT_EQ(load(test.path), nullptr);
        EXPECT_EQ(m_recorder->buffers.size(), test.systemAsked ? 1u : 0u);
        // The file service may say why it could not open the file; the service's own line comes last.
        std::vector<Tests::LogLine> lines = m_kernel.logger().lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().level, LM_ERROR);
        EXPECT_EQ(lines.back().text, test.line);
        // Exactly one line from the service, so a failure is not reported a second time further
        // up.
        EXPECT_EQ(m_kernel.logger().countContaining("ParticleEngine"), 1u);
    }
}

TEST_F(ParticleEngineTest, FilesAreReadIntoOneBufferThatGrowsOnlyForALargerFile)
{
    // The largest file, 2 MiB, comes first, so the 1 MiB file and the effect both fit in the
    // buffer it leaves. Neither filler is a valid effect, but the recorder notes the buffer before
    // the system refuses it.
    m_kernel.write("big.ptc", std::string(2 << 20, 'x'));
    m_kernel.write("small.ptc", std::string(1 << 20, 'y'));
    std::string bytes = Tests::makeParticles(Effect);
    m_kernel.write("fire.ptc", bytes);

    EXPECT_EQ(load("big.ptc"), nullptr);
    EXPECT_EQ(load("small.ptc"), nullptr);
    ParticleEmitterContainerInterfacePtr container = load("fire.ptc");
    EXPECT_NE(container, nullptr) << "a smaller file after larger ones reads whole";
    ASSERT_EQ(m_recorder->buffers.size(), 3u);
    EXPECT_EQ(m_recorder->buffers[0].size, size_t(2 << 20));
    EXPECT_EQ(m_recorder->buffers[1].size, size_t(1 << 20));
    // The size passed on is that of the file, not of the larger buffer that holds it.
    EXPECT_EQ(m_recorder->buffers[2].size, bytes.size());
    EXPECT_EQ(m_recorder->buffers[1].data, m_recorder->buffers[0].data);
    EXPECT_EQ(m_recorder->buffers[2].data, m_recorder->buffers[0].data);

    // The empty file after them does not hand the particle system what is left in the buffer.
    m_kernel.write("empty.ptc", "");
    EXPECT_EQ(load("empty.ptc"), nullptr);
    // Still three: the empty file was refused without a fourth call to the particle system.
    EXPECT_EQ(m_recorder->buffers.size(), 3u);
}

TEST_F(ParticleEngineTest, TheFrameBudgetIsRefilledByUpdate)
{
    EXPECT_EQ(m_service->getMaxParticlesCount(), 2000);
    // The answer is what would remain of the budget, and it is signed: with a budget of 0, asking
    // for 500 gives -500.
    EXPECT_EQ(m_service->renderParticlesCount(500), -500) << "no budget before the first update";
    m_service->update();
    EXPECT_EQ(m_service->renderParticlesCount(500), 1500);
    EXPECT_EQ(m_service->renderParticlesCount(500), 1500) << "asking spends nothing";
    EXPECT_EQ(m_service->renderParticlesCount(0), 2000);
    // 2000 - 2500 = -500, so an overrun shows as a negative number and is not clamped to zero.
    EXPECT_EQ(m_service->renderParticlesCount(2500), -500);
    m_service->update();
    EXPECT_EQ(m_service->renderParticlesCount(2000), 0);
}

TEST_F(ParticleEngineTest, WithoutAParticleSystemNothingIsMade)
{
    // Removed after the service was set up, so the service must cope with the system being gone at
    // the time of a call.
    m_kernel.provider()->unregisterService("ParticleSystem");
    m_kernel.write("fire.ptc", Tests::makeParticles(Effect));
    EXPECT_EQ(load("fire.ptc"), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEngine can't create emitter container 'fire.ptc'"));
    EmitterRenderFlush flush = {0, 0};
    // The null emitter and buffers are never reached, because the call fails for want of a
    // particle system.
    EXPECT_FALSE(m_service->flushEmitter(gx::mat4f::identity(), nullptr, nullptr, nullptr, 0, flush));
    // TearDown unregisters this name, so it is put back. The checks above are EXPECT and not
    // ASSERT, so a failed one cannot skip this line.
    m_kernel.provider()->registerService("ParticleSystem", m_recorder);
}
