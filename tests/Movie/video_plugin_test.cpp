// The pattern video decoder brought by a plug-in library of the project, loaded through the plug-in
// service as a game's codec plug-in is: a video node plays the video of the plug-in's codec type frame
// for frame as it plays the same video through the decoder the test registers itself.

#include "Movie/VideoTestKernel.h"
#include "Nodes/NodeTestKernel.h"
#include "Platform/PluginService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
TEST(VideoPlugin, TheNodePlaysThePluginsDecoderAsTheDirectOne)
{
    RecordingRenderSystem system;
    VideoTestKernel kernel;
    ASSERT_NO_FATAL_FAILURE(kernel.setUpVideo(&system));
    ASSERT_TRUE(kernel.m_render->createRenderWindow(Resolution(320, 240), Resolution(320, 240),
                                                    Viewport(0.f, 0.f, 320.f, 240.f), 32, false, nullptr, 0,
                                                    0));
    PluginServiceInterface* plugins = nullptr;
    ASSERT_TRUE(createPluginService(&plugins));
    kernel.provider()->registerService("PluginService", plugins);
    const std::filesystem::path library = EH_VIDEO_TEST_PLUGIN;
    ASSERT_NE(plugins->loadPlugin(library.wstring()), nullptr) << kernel.logger().text();
    EXPECT_TRUE(kernel.logger().contains("PatternVideoPlugin::initialize registered codec type pluginVideo"));

    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    kernel.pattern("clip.pvid2", 100, 50, 40.f, 20);
    ASSERT_TRUE(kernel.loadRecords({videoRecord("direct", "clip.pvid"), videoRecord("plugin", "clip.pvid2")},
                                   "videos.bin"));
    EXPECT_EQ(kernel.findAs<ResourceVideo>("plugin")->getCodecType(), kernel.str("pluginVideo"));
    Video* direct = kernel.video("direct", "direct");
    Video* plugin = kernel.video("plugin", "plugin");
    ASSERT_TRUE(direct->activate() && plugin->activate()) << kernel.logger().text();
    ASSERT_NE(direct->play(0.f), 0u);
    ASSERT_NE(plugin->play(0.f), 0u);

    TestCamera camera{Viewport(0.f, 0.f, 320.f, 240.f)};
    std::vector<uint32_t> shown;
    for (int update = 1; update <= 12; ++update)
    {
        const float current = 16.f * float(update - 1);
        direct->update(current, 16.f);
        plugin->update(current, 16.f);
        ASSERT_TRUE(kernel.m_render->beginScene());
        direct->render(&camera, 0);
        plugin->render(&camera, 0);
        kernel.m_render->endScene();
        EXPECT_EQ(firstPixel(plugin->getTexture()), firstPixel(direct->getTexture())) << update;
        shown.push_back(firstPixel(plugin->getTexture()));
    }
    // Frames 0, 1, 2 and 3 at 48, 80, 128 and 160 ms.
    EXPECT_EQ(shown[2], patternColour(0));
    EXPECT_EQ(shown[4], patternColour(1));
    EXPECT_EQ(shown[7], patternColour(2));
    EXPECT_EQ(shown[9], patternColour(3));
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>());

    // The plug-in's decoders go back to it before it is unloaded.
    direct->destroy();
    plugin->destroy();
    kernel.provider()->unregisterService("PluginService");
    destroyPluginService(plugins);
    kernel.tearDownVideo();
}
} // namespace
} // namespace Ostrel::Tests
