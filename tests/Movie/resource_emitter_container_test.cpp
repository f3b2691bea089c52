// Emitter containers over particle files written by tools/make_particles.py and atlases made by
// ImageMagick, loaded by the resource manager into textures of the recording render system: the atlas
// textures they load, their failures and what a failed compile gives back, and their validation lines.

#include "Movie/ParticleTestKernel.h"
#include "Resources/ResourceVisitor.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// A steady emitter on the first atlas; `extra` goes into the emitter's block.
std::string steadyEmitter(const std::string& name, const std::string& extra = "")
{
    // `extra` lands before the type block, so it can set emitter keys such as background, but not
    // particle ones. The newline added after it lets callers pass a last line without its own line
    // break.
    return "emitter \"" + name + "\"\n step 20\n interval 0 2000\n" + extra +
           "\n type\n  rate 100\n  max 1000\n  life 100000\n end\nend\n";
}

// One atlas with a single frame over the whole picture: atlas("b.png", 32, 16) gives 'atlas
// "b.png" 32 16' and then 'frame 0 0 32 16'. Calls are joined in front of the emitter, and their
// order is the order of the texture indices.
std::string atlas(const std::string& name, uint32_t width, uint32_t height)
{
    return "atlas \"" + name + "\" " + std::to_string(width) + " " + std::to_string(height) + "\nframe 0 0 " +
           std::to_string(width) + " " + std::to_string(height) + "\n";
}

// Runs the containers on a recording render system, so textures can be counted without a window.
// Each test writes its pictures and particle file first and only then takes a reference, because
// compiling is what opens them.
class ResourceEmitterContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns only from that helper. The wrapper stops the
        // set-up too, so no test runs on a half-built kernel.
        ASSERT_NO_FATAL_FAILURE(m_kernel.setUpParticles(&m_system));
        std::filesystem::create_directories(m_kernel.dir().path() / "fx");
    }
    void TearDown() override { m_kernel.tearDownParticles(); }

    // A container "c" of the particle file fx/effect.ptc made from the description, atlases from "fx".
    void load(const std::string& description, const std::string& folder = "fx")
    {
        // The particle file is written before the record that names it is loaded. Callers wrap
        // load() in ASSERT_NO_FATAL_FAILURE for the same reason as here: its assertions leave
        // load() alone, not the test.
        ASSERT_NO_FATAL_FAILURE(m_kernel.particleFile("fx/effect.ptc", description));
        ASSERT_TRUE(m_kernel.loadRecords({containerRecord("c", "fx/effect.ptc", folder)}))
            << m_kernel.logger().text();
        ASSERT_NE(m_kernel.container("c"), nullptr);
        // Drops what loading logged, so the text a test prints or searches comes from its own
        // steps.
        m_kernel.logger().clear();
    }

    // Declared before the kernel, which is given its address in SetUp: members are destroyed in
    // reverse order, so the system outlives the kernel.
    RecordingRenderSystem m_system;
    ParticleTestKernel m_kernel;
};

TEST_F(ResourceEmitterContainerTest, CompileLoadsTheAtlasesFromTheFolderInTheFilesOrder)
{
    // The two pictures differ in both sizes, so textures loaded in the wrong order would fail the
    // width and height checks below.
    m_kernel.picture("fx/a.png", 100, 50, "xc:red");
    m_kernel.picture("fx/b.png", 32, 16, "xc:blue");
    ASSERT_NO_FATAL_FAILURE(load(atlas("a.png", 100, 50) + atlas("b.png", 32, 16) + steadyEmitter("e")));
    ResourceEmitterContainer* container = m_kernel.container("c");
    EXPECT_EQ(container->getContainer(), nullptr);

    // incrementReference answers the new count. The first reference compiles the container, which
    // until then has no particle container; a failed compile answers 0 instead.
    ASSERT_EQ(container->incrementReference(), 1u) << m_kernel.logger().text();
    ASSERT_NE(container->getContainer(), nullptr);
    ASSERT_EQ(container->getAtlasTextureCount(), 2u);
    EXPECT_STREQ(container->getAtlasTexture(0)->getFileName().c_str(), "fx/a.png");
    EXPECT_EQ(container->getAtlasTexture(0)->getWidth(), 100u);
    EXPECT_STREQ(container->getAtlasTexture(1)->getFileName().c_str(), "fx/b.png");
    EXPECT_EQ(container->getAtlasTexture(1)->getHeight(), 16u);
    // An index past the last atlas answers null, so callers can probe without asking for the count
    // first.
    EXPECT_EQ(container->getAtlasTexture(2), nullptr);
    EXPECT_EQ(m_kernel.textureCount(), 2u);

    // This was the only reference, so dropping it releases the container and both textures: the
    // kernel's count goes from 2 back to 0.
    container->decrementReference();
    EXPECT_EQ(container->getContainer(), nullptr);
    EXPECT_EQ(container->getAtlasTextureCount(), 0u);
    EXPECT_EQ(m_kernel.textureCount(), 0u);
}

TEST_F(ResourceEmitterContainerTest, AFileWithoutAtlasesCompilesWithNoTextures)
{
    // A folder block alone is a readable particle file with no atlas and no emitter. Having no
    // texture to load must not be taken for a failed compile.
    ASSERT_NO_FATAL_FAILURE(load("folder f\nend\n"));
    ResourceEmitterContainer* container = m_kernel.container("c");
    ASSERT_EQ(container->incrementReference(), 1u) << m_kernel.logger().text();
    EXPECT_NE(container->getContainer(), nullptr);
    EXPECT_EQ(container->getAtlasTextureCount(), 0u);
    container->decrementReference();
}

// Each failing compile logs its line, takes no reference and keeps nothing it took on the way: the
// container and the textures loaded before the failing one go at once.
TEST_F(ResourceEmitterContainerTest, AFailedCompileLogsItsLineAndGivesBackWhatItTook)
{
    // `what` is the resource name as well as the trace label, which is why it appears again inside
    // the expected `line`.
    struct Case
    {
        const char* what;
        std::string description;
        const char* file;
        const char* line;
    };
    // In the first two cases a.png loads before the second atlas fails, so there is a texture to
    // give back. In noFile the failure comes earlier, at the particle file: the record names
    // fx/none.ptc, which no case writes.
    const std::vector<Case> cases = {
        {"missingAtlas", atlas("a.png", 100, 50) + atlas("b.png", 32, 16) + steadyEmitter("e"),
         "fx/effect.ptc", "ResourceEmitterContainer::_compile missingAtlas can't create texture 'fx/b.png'"},
        {"outside", atlas("a.png", 100, 50) + atlas("../x.png", 32, 16) + steadyEmitter("e"), "fx/effect.ptc",
         "ResourceEmitterContainer::_compile outside can't create texture 'fx/../x.png'"},
        {"noFile", steadyEmitter("e"), "fx/none.ptc",
         "ResourceEmitterContainer::_compile noFile can't create container file 'fx/none.ptc'"},
    };
    // b.png is missing; x.png lies beside the pack, where the file group must not reach.
    m_kernel.picture("fx/a.png", 100, 50, "xc:red");
    // This picture really exists, so the 'outside' case tests the refusal of the '../' path and
    // not merely an absent file.
    m_kernel.picture("x.png", 32, 16, "xc:red");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same fx/effect.ptc, so it must be written before this case's
        // container compiles. The resource name and the .bin name differ per case, which keeps the
        // records apart.
        ASSERT_NO_FATAL_FAILURE(m_kernel.particleFile("fx/effect.ptc", c.description));
        ASSERT_TRUE(
            m_kernel.loadRecords({containerRecord(c.what, c.file, "fx")}, std::string(c.what) + ".bin"));
        ResourceEmitterContainer* container = m_kernel.container(c.what);
        ASSERT_NE(container, nullptr);
        m_kernel.logger().clear();

        // 0 means that no reference was taken, so there is no decrementReference to pair with it.
        EXPECT_EQ(container->incrementReference(), 0u);
        EXPECT_FALSE(container->isCompile());
        EXPECT_EQ(container->getContainer(), nullptr);
        EXPECT_EQ(container->getAtlasTextureCount(), 0u);
        // For missingAtlas and outside this proves that the a.png texture already loaded was
        // released again.
        EXPECT_EQ(m_kernel.textureCount(), 0u);
        EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
    }
}

// Validation goes through the steps of a compile without keeping anything. Each invalid case
// breaks one step: the particle file, an atlas file, its decoder, or the container's own check.
TEST_F(ResourceEmitterContainerTest, ValidationOpensAndDecodesEveryAtlasAndAsksTheContainer)
{
    struct Case
    {
        const char* what;
        std::string description;
        const char* file;
        bool valid;
        const char* line;
    };
    // The cases follow the order of the checks. notes.txt opens but gets no decoder, while
    // broken.png is matched to pngImage and fails on its content. 'scaled' has a good atlas and
    // differs from 'valid' only in its background_scale of 0.5, which the container itself
    // refuses.
    const std::vector<Case> cases = {
        {"valid", atlas("a.png", 100, 50) + steadyEmitter("e", " background 0 0 64 64"), "fx/effect.ptc",
         true, nullptr},
        {"noFile", steadyEmitter("e"), "fx/none.ptc", false,
         "ResourceEmitterContainer::_isValid noFile can't create container file 'fx/none.ptc'"},
        {"missingAtlas", atlas("a.png", 100, 50) + atlas("b.png", 4, 4) + steadyEmitter("e"), "fx/effect.ptc",
         false, "ResourceEmitterContainer::_isValid missingAtlas can't create texture 'fx/b.png'"},
        {"noCodec", atlas("notes.txt", 4, 4) + steadyEmitter("e"), "fx/effect.ptc", false,
         "ResourceEmitterContainer::_isValid noCodec can't create decoder ''"},
        {"broken", atlas("broken.png", 4, 4) + steadyEmitter("e"), "fx/effect.ptc", false,
         "ResourceEmitterContainer::_isValid broken can't create decoder 'pngImage'"},
        {"scaled",
         atlas("a.png", 100, 50) + steadyEmitter("e", " background 0 0 64 64\n background_scale 0.5"),
         "fx/effect.ptc", false,
         "ResourceEmitterContainer::_isValid scaled can't valid container 'fx/effect.ptc'"},
    };
    m_kernel.picture("fx/a.png", 100, 50, "xc:red");
    m_kernel.dir().write("fx/notes.txt", "not a picture");
    // Starts with the first bytes of a PNG signature and then goes wrong. The \x89 escape ends at
    // the P, which is no hexadecimal digit.
    m_kernel.dir().write("fx/broken.png", "\x89PNG broken");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(m_kernel.particleFile("fx/effect.ptc", c.description));
        ASSERT_TRUE(
            m_kernel.loadRecords({containerRecord(c.what, c.file, "fx")}, std::string(c.what) + ".bin"));
        m_kernel.logger().clear();

        // No reference is taken for this call, so the checks below can expect an uncompiled
        // container after a valid answer as well.
        EXPECT_EQ(m_kernel.m_resources->validResource(m_kernel.str(c.what)), c.valid);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
        }
        EXPECT_FALSE(m_kernel.container(c.what)->isCompile());
        EXPECT_EQ(m_kernel.textureCount(), 0u);
    }
}

// accept must pick the overload for emitter containers. The counter in the generic overload would
// show a call that went to the base type instead.
TEST_F(ResourceEmitterContainerTest, AcceptTakesTheTypedVisit)
{
    struct Visitor final : ResourceVisitor
    {
        void visit(ResourceReference*) override { ++generic; }
        void visit(ResourceEmitterContainer* resource) override { typed = resource; }
        int generic = 0;
        ResourceEmitterContainer* typed = nullptr;
    } visitor;
    ASSERT_NO_FATAL_FAILURE(load(steadyEmitter("e")));
    // The container was only loaded, never compiled: a visit needs no reference.
    m_kernel.container("c")->accept(&visitor);
    EXPECT_EQ(visitor.typed, m_kernel.container("c"));
    EXPECT_EQ(visitor.generic, 0);
}
} // namespace
} // namespace Ostrel::Tests
