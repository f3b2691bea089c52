// Particle emitter nodes made through the node prototypes, over particle files written by
// tools/make_particles.py with fixed seeds and atlases made by ImageMagick, on the real particle system and
// service and the recording render system: their vertices against the particle service's own flush of an
// emitter of the same file, their play, events, switch, emission areas and the flush limit.

#include "Movie/ParticleTestKernel.h"
#include "Services/RenderMaterial.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// One 100 x 50 atlas (a 128 x 64 texture), its left half a frame; emitters that fly out from the emitter in
// all directions and live long, two kinds of particles in one list (white and tinted); emitters that
// fill the arrays; one that ends by itself.
const char* const Effects = R"(
atlas "a.png" 100 50
frame 0 0 50 50
emitter e
  step 20
  interval 0 5000
  seed 3
  type
    rate 100
    max 1000
    life 100000
    speed 30
    direction 0 360
    color ffffffff ffffffff
  end
  type
    rate 100
    max 1000
    life 100000
    speed 30
    direction 0 360
    color ff4080c0 ff4080c0
  end
end
emitter still
  step 20
  interval 0 5000
  type
    rate 100
    max 1000
    life 100000
  end
end
emitter full
  step 20
  type
    rate 100000
    max 2000
    life 100000
  end
end
emitter over
  step 20
  type
    rate 100000
    max 2001
    life 100000
  end
end
emitter split
  step 20
  type
    rate 100000
    max 1500
    life 100000
  end
  type
    intense 1
    rate 100000
    max 600
    life 100000
  end
end
emitter short
  step 20
  interval 0 100
  type
    rate 100
    max 100
    life 40
  end
end
)";

// Draw lists copied out of one flushEmitter call and cut to the counts it reported, so the sizes
// of the vectors can be compared directly. A mesh corresponds to a node's batch, and a particle
// carries four corners.
struct Flush
{
    std::vector<ParticleMesh> meshes;
    std::vector<ParticleVertices> particles;
};

// Holds one compiled container for the whole test and compares nodes with reference emitters
// created straight from that container. SetUp takes the container's first reference, so the tests
// that check countReference() start from one, not zero.
class ParticleEmitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside a helper returns from that helper alone. The wrapper makes SetUp stop
        // as well when the kernel did not come up.
        ASSERT_NO_FATAL_FAILURE(m_kernel.setUpParticles(&m_system));
        ASSERT_TRUE(m_kernel.m_render->createRenderWindow(Resolution(256, 256), Resolution(256, 256),
                                                          Viewport(0.f, 0.f, 256.f, 256.f), 32, false,
                                                          nullptr, 0, 0));
        // The atlas and the particle file are on disk before the container's first reference is
        // taken below, because taking it compiles the container from them.
        std::filesystem::create_directories(m_kernel.dir().path() / "fx");
        m_kernel.picture("fx/a.png", 100, 50, "xc:red");
        ASSERT_NO_FATAL_FAILURE(m_kernel.particleFile("fx/effects.ptc", Effects));
        ASSERT_TRUE(m_kernel.loadRecords({containerRecord("effects", "fx/effects.ptc", "fx")}))
            << m_kernel.logger().text();
        m_container = m_kernel.container("effects");
        ASSERT_NE(m_container, nullptr);
        // The references the test takes itself keep the container compiled for the reference emitters.
        ASSERT_EQ(m_container->incrementReference(), 1u) << m_kernel.logger().text();
    }

    void TearDown() override
    {
        // The order matters: the emitters belong to the container's loaded data, so they go back
        // while the test's reference still holds it, then the reference is dropped, and the
        // particle services go down last.
        for (ParticleEmitterInterface* reference : m_references)
        {
            m_container->getContainer()->releaseEmitter(reference);
        }
        m_container->decrementReference();
        m_kernel.tearDownParticles();
    }

    // An active node of the emitter, not playing.
    ParticleEmitter* node(const char* name, const char* emitter)
    {
        // The checks here are EXPECT and not ASSERT because ASSERT needs a function returning
        // void. A failure is recorded, but the caller still gets the pointer and has to test it
        // for null itself.
        ParticleEmitter* made = m_kernel.emitter(name, "effects", emitter);
        EXPECT_NE(made, nullptr);
        if (made != nullptr)
        {
            EXPECT_TRUE(made->enable()) << m_kernel.logger().text();
            EXPECT_NE(made->getEmitter(), nullptr);
        }
        return made;
    }

    // An emitter of the same file driven directly: played and advanced.
    ParticleEmitterInterface* reference(const char* name, float advance)
    {
        // Goes round the node entirely: no transform, no node colour and no flush limit of the
        // node apply to what comes out, which is what makes it usable as the expected value.
        ParticleEmitterInterface* emitter = m_container->getContainer()->createEmitter(m_kernel.str(name));
        EXPECT_NE(emitter, nullptr);
        if (emitter == nullptr)
        {
            return nullptr;
        }
        // Recorded before anything else is done with it, so TearDown releases it and callers must
        // not.
        m_references.push_back(emitter);
        // Matches a node in its non-relative mode. The test of the relative mode turns the same
        // setting off and does not compare with a reference.
        emitter->setEmitterTranslateWithParticle(true);
        emitter->play();
        // With an advance of zero the emitter is played but not stepped.
        if (advance > 0.f)
        {
            emitter->update(advance);
        }
        return emitter;
    }

    // The particle service's draw lists of an emitter, with room for everything it has.
    Flush flush(ParticleEmitterInterface* emitter, uint32_t limit = 8000)
    {
        Flush out;
        // Both arrays get their full size first because flushEmitter writes through raw pointers.
        // The limit passed along is the length of the particle array, and 8000 is well above the
        // 2001 particles of the largest reference flushed here.
        out.meshes.resize(MaxParticleMeshFlush);
        out.particles.resize(limit);
        EmitterRenderFlush counts = {0, 0};
        // The identity matrix leaves positions in the emitter's own space, so they equal a node's
        // vertices as long as the node stands at the origin.
        EXPECT_TRUE(m_kernel.particles()->flushEmitter(gx::mat4f::identity(), emitter, out.meshes.data(),
                                                       out.particles.data(), limit, counts));
        // Cuts off the unused tail, which would otherwise count as particles at default values.
        out.meshes.resize(counts.meshCount);
        out.particles.resize(counts.particleCount);
        return out;
    }

    // The node's vertices of every batch, in order.
    static std::vector<RenderVertex2D> vertices(const ParticleEmitter* node)
    {
        std::vector<RenderVertex2D> out;
        // Reads through the batch ranges, not the capacity, so spare room in the vertex array is
        // left out. Without batches the loop does not run and the result is empty, even when
        // getVertices() is null.
        for (const ParticleEmitterBatch& batch : node->getBatches())
        {
            out.insert(out.end(), node->getVertices() + batch.begin,
                       node->getVertices() + batch.begin + batch.size);
        }
        return out;
    }

    static std::vector<gx::vec3f> positions(const ParticleEmitter* node)
    {
        std::vector<gx::vec3f> out;
        for (const RenderVertex2D& vertex : vertices(node))
        {
            out.push_back(vertex.pos);
        }
        return out;
    }
    // Flattens the particles to four corners in a row, the layout the node uses, so both
    // positions() results can be compared element by element. Ten particles give forty positions.
    static std::vector<gx::vec3f> positions(const Flush& flush,
                                            const gx::vec3f& offset = gx::vec3f(0.f, 0.f, 0.f))
    {
        std::vector<gx::vec3f> out;
        for (const ParticleVertices& particle : flush.particles)
        {
            for (const gx::vec3f& corner : particle.v)
            {
                out.push_back(corner + offset);
            }
        }
        return out;
    }

    // Declared before the kernel, which is given its address in SetUp. Members are destroyed in
    // reverse order, so the render system outlives the kernel.
    RecordingRenderSystem m_system;
    ParticleTestKernel m_kernel;
    // Not owned: the pointer stays usable through the reference taken in SetUp and given back in
    // TearDown.
    ResourceEmitterContainer* m_container = nullptr;
    std::vector<ParticleEmitterInterface*> m_references;
};

TEST_F(ParticleEmitterTest, VerticesAreTheFlushRecordsInTheAtlasTextureWithTheNodesColour)
{
    // The picture is 100 x 50 in a 128 x 64 texture, so the used part ends at 100 / 128 = 50 / 64
    // = 0.78125 on both axes.
    RenderTextureInterface* atlas = m_container->getAtlasTexture(0);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getHWWidth(), 128u);
    EXPECT_EQ(atlas->getHWHeight(), 64u);
    // The atlas's part of its texture.
    const gx::vec4f uv(0.f, 0.f, 0.78125f, 0.78125f);

    // One reference serves both colour cases. The emitter has a fixed seed in the file, so each
    // new node run for the same 100 ms yields the same particles in the same order.
    const Flush expected = flush(reference("e", 100.f));
    // The two particle types share blending and texture, so they fall into one mesh although their
    // colours differ.
    ASSERT_EQ(expected.meshes.size(), 1u);
    ASSERT_GT(expected.particles.size(), 10u);

    // The node's colour against the two particle colours of the file.
    const ColourValue halfRed(1.f, 0.f, 0.f, 0.5f);
    ColourValue tinted;
    tinted.setAsARGB(0xFF4080C0u);
    struct Case
    {
        // The expected colours are worked out per particle colour: white leaves the node's colour
        // as it is, and the tinted one is multiplied by it.
        const char* name;
        ColourValue colour;
        uint32_t white;  // what a white particle shows
        uint32_t tinted; // what a 0xFF4080C0 particle shows
    };
    const std::vector<Case> cases = {
        {"white", ColourValue(1.f, 1.f, 1.f, 1.f), 0xFFFFFFFFu, 0xFF4080C0u},
        {"halfRed", halfRed, halfRed.getAsARGB(), (tinted * halfRed).getAsARGB()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleEmitter* emitter = node(c.name, "e");
        ASSERT_NE(emitter, nullptr);
        emitter->setLocalColor(c.colour);
        // Play ids count from 1 on a fresh node, and each case makes its own node.
        EXPECT_EQ(emitter->play(0.f), 1u);
        // The second argument is the time passed in milliseconds, here the same 100 the reference
        // was advanced by. Vertices are read after an update, not straight after play.
        emitter->update(0.f, 100.f);

        ASSERT_EQ(emitter->getBatches().size(), 1u);
        const ParticleEmitterBatch& batch = emitter->getBatches()[0];
        EXPECT_EQ(batch.begin, 0u);
        EXPECT_EQ(batch.size, expected.particles.size() * 4);
        EXPECT_EQ(batch.texture.get(), atlas);
        EXPECT_EQ(batch.material, m_kernel.group("ParticleBlend")->getMaterial(0));
        // The array is sized to what the first flush needed, four vertices per particle, with no
        // spare room.
        EXPECT_EQ(emitter->getVertexCapacity(), expected.particles.size() * 4);

        const std::vector<RenderVertex2D> got = vertices(emitter);
        // Counts the white particles so that the checks after the loop can prove both colours
        // occurred. Without them the comparison could pass having tested one colour alone.
        size_t whites = 0;
        for (size_t i = 0; i != expected.particles.size(); ++i)
        {
            const ParticleVertices& particle = expected.particles[i];
            ASSERT_TRUE(particle.color == 0xFFFFFFFFu || particle.color == 0xFF4080C0u);
            whites += particle.color == 0xFFFFFFFFu ? 1 : 0;
            for (int corner = 0; corner != 4; ++corner)
            {
                // Corners keep the particle's order, so corner 2 of particle 3 is vertex 3 * 4 + 2
                // = 14.
                const RenderVertex2D& vertex = got[i * 4 + corner];
                EXPECT_EQ(vertex.pos, particle.v[corner]);
                // The particle's uv runs over the atlas picture and is scaled into the used part
                // of the texture. A u of 0.5 becomes 0.78125 * 0.5 = 0.390625, which is pixel 50
                // of 128.
                EXPECT_FLOAT_EQ(vertex.uv.x, uv.x + (uv.z - uv.x) * particle.uv[corner].x);
                EXPECT_FLOAT_EQ(vertex.uv.y, uv.y + (uv.w - uv.y) * particle.uv[corner].y);
                EXPECT_EQ(vertex.uv2, gx::vec2f(0.f, 0.f));
                EXPECT_EQ(vertex.color, particle.color == 0xFFFFFFFFu ? c.white : c.tinted);
            }
        }
        EXPECT_GT(whites, 0u);
        EXPECT_LT(whites, expected.particles.size());
        // The frame is the atlas's left half: u runs to half of the used width.
        EXPECT_FLOAT_EQ(got[1].uv.x, 0.78125f * 0.5f);
    }
}

TEST_F(ParticleEmitterTest, ANonRelativeEmitterMovesAllItsParticlesWithTheNode)
{
    // The emitter named still has no speed in the file, so a vertex that changes between the two
    // readings was moved by the node.
    ParticleEmitter* emitter = node("moved", "still");
    ASSERT_NE(emitter, nullptr);
    emitter->play(0.f);
    emitter->update(0.f, 100.f);
    const std::vector<gx::vec3f> before = positions(emitter);
    ASSERT_FALSE(before.empty());

    emitter->setLocalPosition(gx::vec3f(50.f, 30.f, 0.f));
    // An update of zero time rebuilds the vertices with the new transform and emits nothing, which
    // is why the counts must match: a vertex at (x, y) has to land on (x + 50, y + 30).
    emitter->update(0.f, 0.f);
    const std::vector<gx::vec3f> after = positions(emitter);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i != after.size(); ++i)
    {
        EXPECT_EQ(after[i], before[i] + gx::vec3f(50.f, 30.f, 0.f));
    }
}

TEST_F(ParticleEmitterTest, ARelativeEmitterEmitsAtTheNewPlaceWhileEarlierParticlesStay)
{
    // Made through the kernel and not node(), because node() enables at once and both mode
    // settings are to be in place before the compile.
    ParticleEmitter* emitter = m_kernel.emitter("relative", "effects", "still");
    ASSERT_NE(emitter, nullptr);
    emitter->setEmitterRelative(true);
    emitter->setEmitterTranslateWithParticle(false);
    ASSERT_TRUE(emitter->enable());
    emitter->play(0.f);
    emitter->update(0.f, 100.f);
    const std::vector<gx::vec3f> before = positions(emitter);
    ASSERT_FALSE(before.empty());

    emitter->setLocalPosition(gx::vec3f(50.f, 30.f, 0.f));
    // The emitter's position follows the node's as soon as it is set, before the next update.
    EXPECT_EQ(emitter->getEmitterPosition(), gx::vec3f(50.f, 30.f, 0.f));
    emitter->update(0.f, 100.f);
    const std::vector<gx::vec3f> after = positions(emitter);
    ASSERT_GT(after.size(), before.size());
    // The vertices are not moved by the node: the earlier particles are where they were, the new ones
    // around the emitter's new place.
    for (size_t i = 0; i != before.size(); ++i)
    {
        // Relies on new particles being appended behind the old ones, so the first before.size()
        // vertices are still the same particles.
        EXPECT_EQ(after[i], before[i]);
    }
    // The last vertex belongs to the newest particle. It is a corner of an 8 pixel quad and not
    // its centre, so the tolerance of 8 leaves room for the offset.
    const gx::vec3f& last = after.back();
    EXPECT_NEAR(last.x, 50.f, 8.f);
    EXPECT_NEAR(last.y, 30.f, 8.f);
}

TEST_F(ParticleEmitterTest, AStartPositionShowsTheParticlesOfThatTimeInTheFirstFrame)
{
    ParticleEmitter* emitter = node("late", "e");
    ASSERT_NE(emitter, nullptr);
    emitter->setStartPosition(500.f);
    emitter->play(0.f);
    // No time passes here, so whatever is shown comes from the start position alone. It must equal
    // a reference run for 500 ms, which the fixed seed makes comparable exactly.
    emitter->update(0.f, 0.f);
    EXPECT_EQ(positions(emitter), positions(flush(reference("e", 500.f))));
}

TEST_F(ParticleEmitterTest, PlayFromPositionMovesTheEmitterButNothingIsDrawnBeforePlay)
{
    ParticleEmitter* emitter = node("seek", "e");
    ASSERT_NE(emitter, nullptr);
    // Seeking is not playing: the node takes the position, yet the following update builds no
    // batches and isPlay() stays false.
    emitter->playFromPosition(300.f);
    emitter->update(0.f, 20.f);
    EXPECT_TRUE(emitter->getBatches().empty());
    EXPECT_FALSE(emitter->isPlay());
}

TEST_F(ParticleEmitterTest, WithTheSwitchOffNeitherUpdateNorRenderTouchTheEmitter)
{
    // Switched off before the node is made, to show that compiling and play still work: the play
    // below gets its id as usual.
    m_kernel.application().setParticlesEnabled(false);
    ParticleEmitter* emitter = node("off", "e");
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->play(0.f), 1u);
    emitter->update(0.f, 100.f);
    EXPECT_TRUE(emitter->getBatches().empty());
    // Not even the vertex array was allocated, so code reading the vertices has to look at the
    // batches first.
    EXPECT_EQ(emitter->getVertices(), nullptr);
    m_system.clearCalls();
    ASSERT_TRUE(m_kernel.m_render->beginScene());
    emitter->render(nullptr, 0);
    m_kernel.m_render->endScene();
    EXPECT_TRUE(m_kernel.logger().text().find("addRenderQuad") == std::string::npos);

    // Switched on, it goes on from where play left it: the 100 ms before did not run.
    m_kernel.application().setParticlesEnabled(true);
    emitter->update(0.f, 20.f);
    // 20 ms and not 120: time that passes while the switch is off is dropped and not caught up
    // later.
    EXPECT_EQ(positions(emitter), positions(flush(reference("e", 20.f))));
}

TEST_F(ParticleEmitterTest, APolygonIsStoredClosedAndClockwiseAndShapesTheEmission)
{
    ParticleEmitter* emitter = m_kernel.emitter("shaped", "effects", "still");
    ASSERT_NE(emitter, nullptr);
    // Counter-clockwise on screen (y down) and open.
    Polygon triangle;
    triangle.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(40.f, 0.f), gx::vec2f(0.f, 40.f)};
    // Set before enable, so the node keeps the polygon and the compile gives it to the new
    // emitter.
    EXPECT_TRUE(emitter->changeEmitterPolygon(triangle));
    const std::vector<gx::vec2f> stored(emitter->getEmitterPolygon().outer().begin(),
                                        emitter->getEmitterPolygon().outer().end());
    // The first point stays first, the other two change places, and the first is repeated at the
    // end: three points in, four stored.
    EXPECT_EQ(stored, (std::vector<gx::vec2f>{gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 40.f), gx::vec2f(40.f, 0.f),
                                              gx::vec2f(0.f, 0.f)}));

    ASSERT_TRUE(emitter->enable()) << m_kernel.logger().text();
    emitter->play(0.f);
    emitter->update(0.f, 200.f);
    const std::vector<gx::vec3f> shaped = positions(emitter);
    ASSERT_FALSE(shaped.empty());
    // Quads of 8 pixels centred on points of the triangle.
    for (size_t i = 0; i < shaped.size(); i += 4)
    {
        // Corners 0 and 2 lie diagonally opposite, so their mean is the quad's centre. The corners
        // themselves may stick out of the triangle by half a quad.
        const gx::vec3f centre = (shaped[i] + shaped[i + 2]) * 0.5f;
        EXPECT_GE(centre.x, -0.01f);
        EXPECT_GE(centre.y, -0.01f);
        // The long side of the triangle is the line x + y = 40. The extra 0.01 here and above
        // absorbs rounding.
        EXPECT_LE(centre.x + centre.y, 40.01f);
    }

    // Two points enclose no area, so the change is refused with false and a line in the log.
    Polygon line;
    line.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(10.f, 0.f)};
    m_kernel.logger().clear();
    EXPECT_FALSE(emitter->changeEmitterPolygon(line));
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter::changeEmitterPolygon 'shaped' wrong polygon"));
    emitter->removeEmitterPolygon();
    EXPECT_TRUE(emitter->getEmitterPolygon().outer().empty());
}

TEST_F(ParticleEmitterTest, AnEmitterImageHandsTheMasksLevelZeroOverAndGivesItsReferenceBack)
{
    // A 64 x 64 mask opaque on its right half only.
    std::string alpha;
    for (int y = 0; y != 64; ++y)
    {
        // One byte per pixel, row by row: 32 clear and 32 opaque, 4096 bytes in all. The counted
        // constructor is needed because a zero byte would end a plain literal.
        alpha += std::string(32, '\0') + std::string(32, '\xff');
    }
    const std::string raw = m_kernel.dir().write("mask.alpha", alpha).string();
    // The mask file has to exist before the node's compile reads it, so the tool's exit code is
    // asserted and not just expected.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_hitmask.py").string() + "' '" +
                         raw + "' 64 64 '" + m_kernel.path("mask.hit") + "'"),
              0);
    ASSERT_TRUE(m_kernel.loadRecords(
        {resourceRecord("Meta_ResourceHIT", "mask", "ResourceHIT", "\"FilePath\": \"mask.hit\""),
         containerRecord("effects", "fx/effects.ptc", "fx")},
        "masks.bin"))
        << m_kernel.logger().text();
    ResourceReference* mask = m_kernel.find("mask");
    ASSERT_NE(mask, nullptr);

    ParticleEmitter* emitter = m_kernel.emitter("masked", "effects", "still");
    ASSERT_NE(emitter, nullptr);
    emitter->setEmitterImage(m_kernel.str("mask"));
    ASSERT_TRUE(emitter->enable()) << m_kernel.logger().text();
    // The mask is needed during the compile alone: right after enable its count is back at zero
    // and it is no longer compiled, and the emission below still follows it.
    EXPECT_EQ(mask->countReference(), 0);
    EXPECT_FALSE(mask->isCompile());

    emitter->play(0.f);
    emitter->update(0.f, 200.f);
    const std::vector<gx::vec3f> masked = positions(emitter);
    ASSERT_FALSE(masked.empty());
    for (size_t i = 0; i < masked.size(); i += 4)
    {
        const gx::vec3f centre = (masked[i] + masked[i + 2]) * 0.5f;
        // The rows of the mask are all alike, so x alone tells whether a centre lies in the opaque
        // half, from 32 to 64, with 0.01 for rounding.
        EXPECT_GE(centre.x, 31.99f);
        EXPECT_LE(centre.x, 64.01f);
    }

    // A name no mask has fails the compile, which gives the container's reference back at once.
    ParticleEmitter* missing = m_kernel.emitter("unmasked", "effects", "still");
    ASSERT_NE(missing, nullptr);
    missing->setEmitterImage(m_kernel.str("nomask"));
    m_kernel.logger().clear();
    EXPECT_FALSE(missing->enable());
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter 'unmasked' can't compile emitter hit nomask"));
    EXPECT_EQ(missing->getEmitter(), nullptr);
    EXPECT_EQ(m_container->countReference(), 2); // the test's and the masked node's
}

TEST_F(ParticleEmitterTest, AFailedCompileLogsItsLineAndKeepsNothing)
{
    // A null container means the node is given none, and a null line means no particular log line
    // is expected.
    struct Case
    {
        const char* name;
        const char* container;
        const char* emitter;
        const char* line;
    };
    // The record names a particle file that was not written. Loading the record succeeds all the
    // same, and the failure shows when a node wants the container compiled.
    ASSERT_TRUE(m_kernel.loadRecords({containerRecord("broken", "fx/none.ptc", "fx")}, "broken.bin"));
    const std::vector<Case> cases = {
        {"noEmitterName", "effects", "", nullptr},
        {"noContainer", nullptr, "e", "ParticleEmitter::_compile 'noContainer' resource is null"},
        {"brokenContainer", "broken", "e",
         "ParticleEmitter::_compile 'brokenContainer' resource 'broken' not compile"},
        {"unknownEmitter", "effects", "nothing",
         "ParticleEmitter 'unknownEmitter' can't create emitter source 'effects' - 'nothing'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made bare, so that the case without a container can leave it unset.
        ParticleEmitter* emitter = m_kernel.make<ParticleEmitter>("ParticleEmitter", c.name);
        ASSERT_NE(emitter, nullptr);
        if (c.container != nullptr)
        {
            emitter->setResourceEmitterContainer(m_kernel.container(c.container));
        }
        emitter->setEmitter(m_kernel.str(c.emitter));
        // Cleared in each round, so a line found below was logged by this case and not an earlier
        // one.
        m_kernel.logger().clear();
        EXPECT_FALSE(emitter->enable());
        EXPECT_FALSE(emitter->isCompile());
        EXPECT_EQ(emitter->getEmitter(), nullptr);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
        }
        // Just the test's own reference is left. In the unknownEmitter case the container itself
        // was fine, so the node had to give back what it took before failing.
        EXPECT_EQ(m_container->countReference(), 1);
        // The compiled-only operations log and answer zero.
        EXPECT_EQ(emitter->getDuration(), 0.f);
    }
    // The log was last cleared at the start of the final case, so it still holds the line from
    // that node's getDuration().
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter::getDuration 'unknownEmitter' can't compile"));
}

// Exactly 2000 particles draw whole; 2001 draw their first 2000, with one line per emitter and play.
TEST_F(ParticleEmitterTest, TheFlushLimitDrawsTheFirst2000ParticlesInDrawOrder)
{
    ParticleEmitter* full = node("full", "full");
    ParticleEmitter* over = node("over", "over");
    ParticleEmitter* split = node("split", "split");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(over, nullptr);
    ASSERT_NE(split, nullptr);
    m_kernel.logger().clear();
    // Two steps of 20 ms bring the nodes to the same 40 ms as the reference below. Only full stays
    // within the limit: over has 2001 particles and split 1500 + 600 = 2100.
    for (ParticleEmitter* emitter : {full, over, split})
    {
        emitter->play(0.f);
        emitter->update(0.f, 20.f);
        emitter->update(0.f, 20.f);
    }

    ASSERT_EQ(full->getBatches().size(), 1u);
    EXPECT_EQ(full->getBatches()[0].size, 8000u);
    const std::vector<gx::vec3f> overAll = positions(flush(reference("over", 40.f)));
    ASSERT_EQ(overAll.size(), 2001u * 4);
    ASSERT_EQ(over->getBatches().size(), 1u);
    // The reference has 2001 * 4 = 8004 vertices and the node must show exactly the first 8000, so
    // the one dropped particle is the last in draw order.
    EXPECT_EQ(positions(over), std::vector<gx::vec3f>(overAll.begin(), overAll.begin() + 8000));
    // The later list loses its particles: 1500 blended, then 500 of the 600 intensive ones.
    ASSERT_EQ(split->getBatches().size(), 2u);
    EXPECT_EQ(split->getBatches()[0].size, 1500u * 4);
    // Batch ranges count vertices, not particles: the second starts at 6000 and its 2000 vertices
    // end at 8000, the limit of 2000 particles. The 100 particles beyond it are dropped.
    EXPECT_EQ(split->getBatches()[1].begin, 1500u * 4);
    EXPECT_EQ(split->getBatches()[1].size, 500u * 4);
    // The second type is marked intense in the file and so takes another material, which is why
    // the particles split into two batches.
    EXPECT_EQ(split->getBatches()[1].material, m_kernel.group("ParticleIntensive")->getMaterial(0));
    // One line for over and one for split. The node called full reaches the limit without passing
    // it and logs nothing.
    EXPECT_EQ(m_kernel.logger().countContaining("AstralaxParticleSystem::flushEmitter"), 2u);
    EXPECT_EQ(m_kernel.logger().countContaining(
                  "AstralaxParticleSystem::flushEmitter over draws 2000 particles of 2001"),
              1u);

    // Drawn whole: the render service takes the 8000 vertices of one batch.
    ASSERT_TRUE(m_kernel.m_render->beginScene());
    full->render(nullptr, 0);
    m_kernel.m_render->endScene();
    EXPECT_EQ(m_kernel.logger().countContaining("addRenderQuad"), 0u);

    // A new play logs again once.
    over->stop();
    over->play(0.f);
    over->update(0.f, 20.f);
    over->update(0.f, 20.f);
    // The log has not been cleared since before the first play, so the two lines are one from each
    // play.
    EXPECT_EQ(m_kernel.logger().countContaining("AstralaxParticleSystem::flushEmitter over"), 2u);
}

// The end of a run and a play while playing reach the script handlers with the play id.
TEST_F(ParticleEmitterTest, EndAndRestartReachTheScriptHandlers)
{
    ASSERT_NO_FATAL_FAILURE(m_kernel.startScripts());
    // The handlers append to one list, so the comparison at the end checks the order of the events
    // as well as their arguments.
    ASSERT_TRUE(m_kernel.run("heard = []\n"
                             "def onParticleEmitterEnd(node, id, natural):\n"
                             "    heard.append(('end', node.getEmitterName(), id, natural))\n"
                             "def onParticleEmitterRestart(node, id, natural):\n"
                             "    heard.append(('restart', id, natural))\n"
                             "listener = {'onParticleEmitterEnd': onParticleEmitterEnd,\n"
                             "            'onParticleEmitterRestart': onParticleEmitterRestart}\n"));
    ParticleEmitter* emitter = node("events", "short");
    ASSERT_NE(emitter, nullptr);
    // The call returns a Python object that is not needed. Py_XDECREF drops it and also accepts
    // null.
    Py_XDECREF(emitter->setEventListener(nullptr, m_kernel.global("listener")));

    EXPECT_EQ(emitter->play(0.f), 1u);
    // Playing again while playing starts a new run with id 2. The restart event carries the id of
    // the run that was cut off, 1, and natural is False.
    EXPECT_EQ(emitter->play(0.f), 2u);
    // The limit of 50 frames, 1000 ms, turns an emitter that does not end into a failed check
    // instead of a hang. The file gives it an interval of 100 ms and a life of 40 ms.
    for (int frame = 0; frame != 50 && emitter->isPlay(); ++frame)
    {
        emitter->update(0.f, 20.f);
    }
    EXPECT_FALSE(emitter->isPlay());
    EXPECT_EQ(emitter->play(0.f), 3u);
    // A run ended by stop() reports the same end event as one that ran out, with natural False to
    // tell them apart.
    EXPECT_TRUE(emitter->stop());
    // The emitter's name appears without quotes, unlike 'end' and 'restart', because it reaches
    // the script as the engine's own string type and not as a Python str.
    EXPECT_EQ(m_kernel.eval("heard"),
              "[('restart', 1, False), ('end', short, 2, True), ('end', short, 3, False)]")
        << m_kernel.logger().text();
}

// The script class: its plain methods reach the node.
TEST_F(ParticleEmitterTest, TheScriptClassCallsTheNodesMethods)
{
    ASSERT_NO_FATAL_FAILURE(m_kernel.startScripts());
    ParticleEmitter* emitter = node("scripted", "e");
    ASSERT_NE(emitter, nullptr);
    PyObject* embed = emitter->getEmbed();
    ASSERT_NE(embed, nullptr) << m_kernel.logger().text();
    // The module and its dictionary are borrowed references and need no release. The dictionary
    // takes a reference of its own to the node's object.
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "node", embed);
    ASSERT_TRUE(m_kernel.run("import Ostrel\n"
                             "assert type(node).__name__ == 'ParticleEmitter'\n"
                             "node.setLoop(True)\n"
                             "node.setRandomMode(True)\n"
                             "node.setStartPosition(250.0)\n"
                             "node.setEmitterRelative(True)\n"
                             "result = (node.getEmitterName(), node.getLoop(), node.getRandomMode(),\n"
                             "          node.getRightBorder(), node.getDuration(), node.isPlay(),\n"
                             "          node.changeEmitterPolygon([(0, 0), (10, 0), (0, 10)]))\n"))
        << m_kernel.logger().text();
    // The right border and the duration are both 5000 from the file's interval of 0 to 5000, and
    // the start position of 250 does not shorten them. The polygon is accepted as a plain list of
    // pairs.
    EXPECT_EQ(m_kernel.eval("result"), "(e, True, True, 5000.0, 5000.0, False, True)")
        << m_kernel.logger().text();
    // Read back through the C++ getters as well, so a script wrapper that merely remembered its
    // own values would not pass.
    EXPECT_TRUE(emitter->getLoop());
    EXPECT_TRUE(emitter->getRandomMode());
    EXPECT_TRUE(emitter->getEmitterRelative());
    EXPECT_EQ(emitter->getStartPosition(), 250.f);
    // The main module outlives the test, so the name is removed to let go of the node's object
    // before the kernel is torn down.
    PyDict_DelItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "node");
}

// The container accessors take and give the container's name; a name of no container (or of another kind
// of resource) leaves the node's container as it is.
TEST_F(ParticleEmitterTest, TheContainerAccessorsTakeAndGiveNames)
{
    ASSERT_NO_FATAL_FAILURE(m_kernel.startScripts());
    m_kernel.picture("red.png", 4, 4, "xc:red");
    // The name other is a second container over the same particle file, and red is a real resource
    // of the wrong kind, to be told apart from a name that does not exist.
    ASSERT_TRUE(m_kernel.loadRecords({containerRecord("other", "fx/effects.ptc", "fx"), imageRecord("red", "red.png")},
                                     "more.bin"));
    // Made without a container, so the first script call reads the unset state.
    ParticleEmitter* emitter = m_kernel.make<ParticleEmitter>("ParticleEmitter", "accessed");
    ASSERT_NE(emitter, nullptr);
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_SetItemString(main, "node", emitter->getEmbed());
    m_kernel.logger().clear();
    ASSERT_TRUE(m_kernel.run("empty = node.getResourceEmitterContainer()\n"
                             "node.setResourceEmitterContainer('other')\n"
                             "named = node.getResourceEmitterContainer()\n"
                             "node.setResourceEmitterContainer('nothing')\n"
                             "node.setResourceEmitterContainer('red')\n"
                             "kept = node.getResourceEmitterContainer()\n"))
        << m_kernel.logger().text();
    // The first element prints as nothing because a node without a container gives an empty name.
    // After the two refused names the container is still the one set before them.
    EXPECT_EQ(m_kernel.eval("(empty, named, kept)"), "(, other, other)");
    EXPECT_EQ(emitter->getResourceEmitterContainer(), m_kernel.container("other"));
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter_getResource accessed resource is null"));
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter_setResource accessed not found resource nothing"));
    // A resource of another kind gets the same line as an unknown name, so the log alone does not
    // tell the two cases apart.
    EXPECT_TRUE(m_kernel.logger().contains("ParticleEmitter_setResource accessed not found resource red"));
    PyDict_DelItemString(main, "node");
}
} // namespace
} // namespace Ostrel::Tests
