// visitResourceEmitterContainer from a real script, over an emitter container of a particle file written by
// tools/make_particles.py with atlases made by ImageMagick, on the real particle system and service: the
// emitter names and the atlas files in the container's order, with the container's reference given back.

#include "Movie/ParticleTestKernel.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Ostrel::Tests
{
namespace
{
std::string emitter(const std::string& name)
{
    return "emitter \"" + name +
           "\"\n step 20\n interval 0 2000\n type\n  rate 100\n  max 1000\n  life 100000\n end\nend\n";
}

std::string atlas(const std::string& name)
{
    return "atlas \"" + name + "\" 8 8\nframe 0 0 8 8\n";
}
} // namespace

TEST(EmitterContainerFunctions, TheEmittersAndAtlasesInTheContainersOrder)
{
    RecordingRenderSystem system;
    ParticleTestKernel kernel;
    ASSERT_NO_FATAL_FAILURE(kernel.setUpParticles(&system));
    ASSERT_NO_FATAL_FAILURE(kernel.startScripts());
    std::filesystem::create_directories(kernel.dir().path() / "fx");
    kernel.picture("fx/b.png", 8, 8, "xc:red");
    kernel.picture("fx/a.png", 8, 8, "xc:blue");
    ASSERT_NO_FATAL_FAILURE(kernel.particleFile("fx/effect.ptc", atlas("b.png") + atlas("a.png") +
                                                                     emitter("smoke") + emitter("fire")));
    ASSERT_TRUE(kernel.loadRecords({containerRecord("c", "fx/effect.ptc", "fx")})) << kernel.logger().text();
    ASSERT_TRUE(kernel.run("import Ostrel\nfound = Ostrel.visitResourceEmitterContainer('c')\n"))
        << kernel.logger().text();
    EXPECT_EQ(kernel.eval("found"),
              "{'Emitters': ['smoke', 'fire'], 'Atlasses': [{'file': 'b.png'}, {'file': 'a.png'}]}");
    EXPECT_EQ(kernel.eval("Ostrel.visitResourceEmitterContainer('c') is not found"), "True");
    EXPECT_EQ(kernel.container("c")->countReference(), 0);
    EXPECT_FALSE(kernel.container("c")->isCompile());
    // A missing container: None, with the resource service's line.
    kernel.logger().clear();
    EXPECT_EQ(kernel.eval("Ostrel.visitResourceEmitterContainer('nobody')"), "None");
    EXPECT_TRUE(kernel.logger().contains("resource 'nobody' does not exist")) << kernel.logger().text();
    kernel.run("del found\n");
    kernel.tearDownParticles();
}
} // namespace Ostrel::Tests
