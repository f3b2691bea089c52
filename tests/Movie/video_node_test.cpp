// Video nodes made through the node prototypes over video resources of the pattern decoder, drawn into
// dynamic textures of the recording render system: when frames are read and uploaded, seeking, pausing,
// play counts and their script event, the decoder's failures, and the quad's texture and vertices.

#include "Movie/VideoTestKernel.h"
#include "Nodes/NodeTestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
class VideoNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(kernel.setUpVideo(&system));
        ASSERT_TRUE(kernel.m_render->createRenderWindow(Resolution(320, 240), Resolution(320, 240),
                                                        Viewport(0.f, 0.f, 320.f, 240.f), 32, false, nullptr,
                                                        0, 0));
        ASSERT_NO_FATAL_FAILURE(kernel.startScripts());
        ASSERT_TRUE(kernel.run("heard = []\n"));
    }
    void TearDown() override { kernel.tearDownVideo(); }

    // Loads the records (video resources) and makes the active node `v` of the first one, its
    // "onVideoEnd" writing (play id, flag) into `heard`.
    Video* node(const std::vector<std::string>& records)
    {
        EXPECT_TRUE(kernel.loadRecords(records, "videos.bin")) << kernel.logger().text();
        Video* made = kernel.video("v", "clip");
        if (made == nullptr)
        {
            return nullptr;
        }
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "v", made->getEmbed());
        EXPECT_TRUE(
            kernel.run("v.setEventListener(onVideoEnd=lambda node, id, flag: heard.append((id, flag)))"));
        EXPECT_TRUE(made->activate()) << kernel.logger().text();
        kernel.journal().clear();
        return made;
    }
    // One frame drawn through the camera.
    void draw(Video* video)
    {
        ASSERT_TRUE(kernel.m_render->beginScene());
        video->render(&camera, 0);
        kernel.m_render->endScene();
    }
    // Updates of `step` ms from `*current` on, each followed by a frame; answers the 1-based numbers of
    // the updates that read a frame and of the frames that uploaded one.
    std::pair<std::vector<int>, std::vector<int>> run(Video* video, int updates, float step, float* current)
    {
        std::vector<int> reads;
        std::vector<int> fills;
        for (int update = 1; update <= updates; ++update)
        {
            const size_t before = kernel.journal().with("read 1").size();
            video->update(*current, step);
            *current += step;
            if (kernel.journal().with("read 1").size() != before)
            {
                reads.push_back(update);
            }
            const uint32_t filled = kernel.journal().fills;
            draw(video);
            if (kernel.journal().fills != filled)
            {
                fills.push_back(update);
            }
        }
        return {reads, fills};
    }
    std::string heard() const { return kernel.eval("heard"); }

    RecordingRenderSystem system;
    VideoTestKernel kernel;
    TestCamera camera{Viewport(0.f, 0.f, 320.f, 240.f)};
};

TEST_F(VideoNodeTest, FramesAreReadAsTheirTimeComesAndUploadedInTheNextRender)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    kernel.pattern("fast.pvid", 100, 50, 30.f, 20);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->play(0.f), 1u);
    float current = 0.f;
    const auto [reads, fills] = run(video, 8, 16.f, &current);
    // At 48, 80 and 128 ms of play.
    EXPECT_EQ(reads, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(fills, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(kernel.journal().with("fill"), (std::vector<std::string>{"fill 0", "fill 1", "fill 2"}));
    EXPECT_EQ(firstPixel(video->getTexture()), patternColour(2));
    EXPECT_EQ(video->getTiming(), 120.f);

    // A frame rate of 25 paces a decoder of 30 ms frames at 40 ms.
    ASSERT_TRUE(kernel.loadRecords({videoRecord("paced", "fast.pvid", "\"FrameRate\": 25.0")}, "paced.bin"));
    Video* paced = kernel.video("paced", "paced");
    ASSERT_TRUE(paced->activate());
    ASSERT_NE(paced->play(0.f), 0u);
    kernel.journal().clear();
    current = 0.f;
    EXPECT_EQ(run(paced, 8, 16.f, &current).first, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>());
}

// A run that starts inside an update step counts only the part of the step after its start.
TEST_F(VideoNodeTest, ARunStartedInsideAStepCountsTheStepFromItsStart)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->play(10.f), 0u);
    video->update(0.f, 40.f);
    EXPECT_TRUE(kernel.journal().with("read 1").empty());
    video->update(40.f, 40.f);
    EXPECT_EQ(kernel.journal().with("read 1").size(), 1u);
}

// A step that the speed factor makes no finite time is not counted, with a line: a time without a number
// held the video on its frame for good, one without end read the most frames an update may read.
TEST_F(VideoNodeTest, AStepOfNoFiniteTimeIsNotCounted)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    video->setLoop(true);
    ASSERT_NE(video->play(0.f), 0u);
    float current = 0.f;
    for (const char* factor : {"float('nan')", "float('inf')", "float('-inf')", "3e38"})
    {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(kernel.run(std::string("v.setSpeedFactor(") + factor + ")\n")) << kernel.logger().text();
        kernel.logger().clear();
        kernel.journal().clear();
        EXPECT_TRUE(run(video, 1, 16.f, &current).first.empty());
        EXPECT_TRUE(kernel.logger().contains("Video::_update 'v' step 16.000000 at speed factor "))
            << kernel.logger().text();
        video->setSpeedFactor(1.f);
        EXPECT_EQ(run(video, 2, 40.f, &current).first, (std::vector<int>{1, 2}));
        EXPECT_TRUE(video->isPlay());
    }
}

TEST_F(VideoNodeTest, SetTimingSeeksOneFrameBackAndUploadsAtTheNextRender)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20, "error 3\n");
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    video->setTiming(100.f);
    EXPECT_EQ(kernel.journal().calls, (std::vector<std::string>{"seek 60", "read 1 2 80"}));
    draw(video);
    EXPECT_EQ(kernel.journal().with("fill"), std::vector<std::string>{"fill 2"});
    EXPECT_EQ(firstPixel(video->getTexture()), patternColour(2));
    draw(video);
    EXPECT_EQ(kernel.journal().fills, 1u);

    // A read that fails after the seek still uploads: the frame last read stays.
    kernel.journal().clear();
    video->setTiming(140.f);
    EXPECT_EQ(kernel.journal().calls, (std::vector<std::string>{"seek 100", "read 0"}));
    draw(video);
    EXPECT_EQ(kernel.journal().with("fill"), std::vector<std::string>{"fill 2"});

    // Before a time of one frame the seek goes to the time itself.
    kernel.journal().clear();
    video->setTiming(30.f);
    EXPECT_EQ(kernel.journal().with("seek"), std::vector<std::string>{"seek 30"});

    // The last frame is the one a frame time before the end; the first one is at the start.
    kernel.journal().clear();
    video->setLastFrame();
    EXPECT_EQ(kernel.journal().calls, (std::vector<std::string>{"seek 760", "read 1 19 760"}));
    kernel.journal().clear();
    video->setFirstFrame();
    EXPECT_EQ(kernel.journal().calls, (std::vector<std::string>{"seek 0", "read 1 0 0"}));
    EXPECT_EQ(heard(), "[]");
}

// A seek to a time that is no number or has no end fails with its line before it reaches the decoder,
// from a script's setTiming as from the rewind at the stream's end; a time far past the end lands there.
TEST_F(VideoNodeTest, ASeekToATimeWithoutANumberOrAnEndFailsBeforeTheDecoder)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 3);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    for (const char* time : {"float('nan')", "float('inf')", "float('-inf')"})
    {
        SCOPED_TRACE(time);
        kernel.logger().clear();
        kernel.journal().clear();
        ASSERT_TRUE(kernel.run(std::string("v.setTiming(") + time + ")\n")) << kernel.logger().text();
        EXPECT_TRUE(kernel.journal().with("seek").empty());
        EXPECT_TRUE(kernel.logger().contains("Video::_setTiming v:clip invalid seek to ")) << kernel.logger().text();
    }
    kernel.journal().clear();
    ASSERT_TRUE(kernel.run("v.setTiming(1e30)\n")) << kernel.logger().text();
    EXPECT_EQ(kernel.journal().with("seek").size(), 1u);

    video->setLoop(true);
    video->setStartInterval(INFINITY);
    ASSERT_NE(video->play(0.f), 0u);
    kernel.logger().clear();
    kernel.journal().clear();
    float current = 0.f;
    run(video, 6, 40.f, &current);
    EXPECT_TRUE(kernel.journal().with("seek").empty());
    EXPECT_TRUE(kernel.logger().contains("Video::sync_ v:clip invalid seek to inf")) << kernel.logger().text();
}

TEST_F(VideoNodeTest, PauseKeepsTheFrameAndPlayGoesOnFromIt)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->play(0.f), 1u);
    float current = 0.f;
    run(video, 5, 16.f, &current);
    video->pause();
    EXPECT_FALSE(video->isPlay());
    EXPECT_TRUE(run(video, 5, 16.f, &current).first.empty());
    EXPECT_EQ(firstPixel(video->getTexture()), patternColour(1));
    ASSERT_EQ(video->play(current), 2u);
    run(video, 3, 16.f, &current);
    EXPECT_EQ(kernel.journal().with("read 1"),
              (std::vector<std::string>{"read 1 0 0", "read 1 1 40", "read 1 2 80"}));
    EXPECT_EQ(kernel.journal().with("seek"), std::vector<std::string>());
    EXPECT_EQ(heard(), "[]");
}

TEST_F(VideoNodeTest, APlayCountOfTwoRewindsOnceAndStopsAtTheSecondEnd)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 3);
    Video* video = node({videoRecord("clip", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    video->setPlayCount(2);
    const uint32_t id = video->play(0.f);
    ASSERT_NE(id, 0u);
    float current = 0.f;
    run(video, 10, 40.f, &current);
    EXPECT_FALSE(video->isPlay());
    EXPECT_EQ(kernel.journal().with("seek"), std::vector<std::string>{"seek 0"});
    EXPECT_EQ(kernel.journal().with("read 1").size(), 6u);
    EXPECT_EQ(kernel.journal().with("read 3").size(), 2u);
    // False at the natural end, as at a stop.
    EXPECT_EQ(heard(), "[(" + std::to_string(id) + ", False)]");
    const uint32_t again = video->play(current);
    EXPECT_TRUE(video->stop());
    EXPECT_EQ(heard(), "[(" + std::to_string(id) + ", False), (" + std::to_string(again) + ", False)]");
}

// Empty reads cost no time; a decoder that never gives a frame, a stream that ends again at once when it
// loops and a read error each end the update with a line, and the node keeps playing.
TEST_F(VideoNodeTest, ReadsWithoutAFrameAreBoundedInEachUpdate)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20, "empty 3\n");
    kernel.pattern("never.pvid", 100, 50, 40.f, 20, "empty -1\n");
    kernel.pattern("none.pvid", 100, 50, 40.f, 0);
    kernel.pattern("broken.pvid", 100, 50, 40.f, 20, "error 1\n");
    kernel.pattern("tiny.pvid", 100, 50, 0.001f, 10);
    Video* video = node({videoRecord("clip", "clip.pvid"), videoRecord("never", "never.pvid"),
                         videoRecord("none", "none.pvid"), videoRecord("broken", "broken.pvid"),
                         videoRecord("tiny", "tiny.pvid")});
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->play(0.f), 0u);
    float current = 0.f;
    EXPECT_EQ(run(video, 8, 16.f, &current).first, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(kernel.journal().with("read 2").size(), 9u);

    struct Row
    {
        const char* resource;
        bool loop;
        std::string line;
        uint32_t reads;
    };
    const Row rows[] = {
        {"never", false, "Video::_sync: 'v' no frame after 64 reads", 65},
        {"none", true, "Video::_sync: 'v' stream ends again without a frame", 2},
        {"broken", false, "Video::_sync: 'v' error reading frame timing 40.00 total timing 40.00", 2},
        // A frame time of a microsecond, looping: 40 000 frames would be due in each update.
        {"tiny", true, "Video::_sync: 'v' read 1024 frames in one update", 1024 + 102},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.resource);
        video->setResourceVideo(kernel.findAs<ResourceVideo>(row.resource));
        ASSERT_TRUE(video->isCompile()) << kernel.logger().text();
        video->setLoop(row.loop);
        ASSERT_NE(video->play(0.f), 0u);
        kernel.logger().clear();
        kernel.journal().clear();
        // The first update reads frame 0 of the broken stream, the second fails on frame 1.
        video->update(0.f, 40.f);
        video->update(40.f, 40.f);
        EXPECT_EQ(kernel.logger().countContaining(row.line), row.resource == std::string("broken") ? 1u : 2u)
            << kernel.logger().text();
        EXPECT_EQ(kernel.journal().reads, row.reads * (row.resource == std::string("broken") ? 1u : 2u));
        EXPECT_TRUE(video->isPlay());
        EXPECT_TRUE(video->stop());
    }
}

TEST_F(VideoNodeTest, CompileRefusesFramesThatCannotPlay)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    kernel.pattern("still.pvid", 100, 50, 0.f, 20);
    kernel.pattern("backwards.pvid", 100, 50, -40.f, 20);
    kernel.pattern("empty.pvid", 0, 50, 40.f, 20);
    kernel.pattern("flat.pvid", 100, 0, 40.f, 20);
    kernel.pattern("huge.pvid", 8193, 50, 40.f, 20);
    ASSERT_TRUE(
        kernel.loadRecords({videoRecord("clip", "clip.pvid"), videoRecord("still", "still.pvid"),
                            videoRecord("stillPaced", "still.pvid", "\"FrameRate\": 25.0"),
                            videoRecord("backwards", "backwards.pvid"), videoRecord("empty", "empty.pvid"),
                            videoRecord("flat", "flat.pvid"), videoRecord("huge", "huge.pvid"),
                            videoRecord("negativeRate", "clip.pvid", "\"FrameRate\": -25.0"),
                            videoRecord("missing", "missing.pvid")},
                           "videos.bin"));
    struct Row
    {
        const char* resource;
        const char* line;
    };
    const Row rows[] = {
        {"still", "Video::_compileDecoder 'v' invalid frame timing 0.000000"},
        {"backwards", "Video::_compileDecoder 'v' invalid frame timing -40.000000"},
        {"empty", "Video::_compileDecoder 'v' invalid frame size 0x50"},
        {"flat", "Video::_compileDecoder 'v' invalid frame size 100x0"},
        {"huge", "Video::_compileDecoder 'v' invalid frame size 8193x50"},
        {"missing", "Video::_compileDecoder 'v' can't create video decoder"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.resource);
        kernel.logger().clear();
        Video* video = kernel.video("v", row.resource);
        EXPECT_FALSE(video->compile());
        const std::vector<std::string> lines = kernel.errorLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], row.line);
        EXPECT_EQ(lines.back(),
                  "Video::_compile v can`t create video decoder '" + std::string(row.resource) + "'");
        EXPECT_EQ(video->getTexture(), nullptr);
        EXPECT_EQ(kernel.liveDecoders(), 0u);
        EXPECT_EQ(kernel.findAs<ResourceVideo>(row.resource)->countReference(), 0);
    }
    // The frame rate stands in for the decoder's frame time; a rate that is not above 0 does not.
    EXPECT_TRUE(kernel.video("paced", "stillPaced")->compile()) << kernel.logger().text();
    EXPECT_TRUE(kernel.video("unpaced", "negativeRate")->compile()) << kernel.logger().text();

    kernel.logger().clear();
    Video* bare = kernel.video("bare", nullptr);
    EXPECT_FALSE(bare->compile());
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>{"Video::_compile 'bare' resource is null"});
    kernel.logger().clear();
    bare->setResourceVideo(kernel.findAs<ResourceVideo>("clip"));
    EXPECT_FALSE(bare->play(0.f));
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>{"Video::_play: 'bare' play not activate"});
}

// A 100 x 50 video lies in a 128 x 64 texture: the quad is the frame's size at the node's place, with the
// node's colour; the alpha flag asks for four channels.
TEST_F(VideoNodeTest, TheQuadShowsTheFrameOfTheTexture)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    Video* video =
        node({videoRecord("clip", "clip.pvid"), videoRecord("alpha", "clip.pvid", "\"Alpha\": true")});
    ASSERT_NE(video, nullptr);
    const RenderTexturePtr& texture = video->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getHWWidth(), 128u);
    EXPECT_EQ(texture->getHWHeight(), 64u);
    EXPECT_EQ(texture->getChannels(), 3u);
    EXPECT_EQ(texture->getFileName(), kernel.str("clip"));
    EXPECT_EQ(video->getUV(), gx::vec4f(0.f, 0.f, 0.78125f, 0.78125f));

    video->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    video->setLocalColor(ColourValue(1.f, 0.5f, 0.f, 1.f));
    const FixedVertices<4>::TArrayRenderVertex2D& vertices = video->getVertices();
    const gx::vec2f corners[4] = {{10.f, 20.f}, {110.f, 20.f}, {110.f, 70.f}, {10.f, 70.f}};
    const gx::vec2f uvs[4] = {{0.f, 0.f}, {0.78125f, 0.f}, {0.78125f, 0.78125f}, {0.f, 0.78125f}};
    for (int corner = 0; corner != 4; ++corner)
    {
        EXPECT_EQ(vertices[corner].pos, gx::vec3f(corners[corner].x, corners[corner].y, 0.f)) << corner;
        EXPECT_EQ(vertices[corner].uv, uvs[corner]) << corner;
        EXPECT_EQ(vertices[corner].color, ColourValue(1.f, 0.5f, 0.f, 1.f).getAsARGB()) << corner;
    }
    const gx::box2f box = video->getBoundingBox();
    EXPECT_EQ(box.minimum, gx::vec2f(10.f, 20.f));
    EXPECT_EQ(box.maximum, gx::vec2f(110.f, 70.f));

    EXPECT_EQ(video->getMaterial(), kernel.group("BlendSprite")->getMaterial(0));
    video->setBlendAdd(true);
    EXPECT_EQ(video->getMaterial(), kernel.group("ParticleIntensive")->getMaterial(0));

    kernel.journal().clear();
    video->setResourceVideo(kernel.findAs<ResourceVideo>("alpha"));
    EXPECT_EQ(video->getTexture()->getChannels(), 4u);
    EXPECT_EQ(kernel.journal().with("options"), std::vector<std::string>{"options 12 0"});
    video->setTiming(0.f);
    draw(video);
    EXPECT_EQ(firstPixel(video->getTexture()), patternColour(0));
}

// Scripts set and read the node's resource by name and pause it.
TEST_F(VideoNodeTest, ScriptsReachTheResourceAndPause)
{
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    Video* video = node({videoRecord("clip", "clip.pvid"), videoRecord("other", "clip.pvid")});
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->play(0.f), 0u);
    ASSERT_TRUE(kernel.run("before = v.getResourceVideo()\n"
                           "v.setResourceVideo('other')\n"
                           "v.setResourceVideo('nothing')\n"
                           "after = v.getResourceVideo()\n"
                           "v.pause()\n"
                           "playing = v.isPlay()\n"))
        << kernel.logger().text();
    EXPECT_EQ(kernel.eval("(before, after, playing)"), "(clip, other, False)");
    EXPECT_EQ(video->getResourceVideo(), kernel.findAs<ResourceVideo>("other"));
    EXPECT_TRUE(kernel.logger().contains("Video_setResource v not found resource nothing"));
    EXPECT_EQ(heard(), "[]");
}
// Without 24-bit textures a video without alpha gets 4-byte texels, and its decoder fills 4-byte pixels.
TEST_F(VideoNodeTest, WithoutA24BitFormatTheDecoderFillsFourBytePixels)
{
    system.support24Bit = false;
    kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
    ASSERT_TRUE(kernel.loadRecords({videoRecord("clip", "clip.pvid")}, "videos.bin"));
    Video* video = kernel.video("v", "clip");
    ASSERT_TRUE(video->activate()) << kernel.logger().text();
    EXPECT_EQ(video->getTexture()->getHWChannels(), 4u);
    EXPECT_EQ(kernel.journal().with("options"), (std::vector<std::string>{"options 10 0", "options 12 0"}));
    // A seek to 80 ms reads the frame at 40 ms.
    video->setTiming(80.f);
    draw(video);
    EXPECT_EQ(firstPixel(video->getTexture()), patternColour(1));
    auto* image = static_cast<RecordingImage*>(video->getTexture()->getImage().get());
    // The second pixel of the row starts 4 bytes on.
    EXPECT_EQ(image->bytes()[4], uint8_t(patternColour(1)));
}
} // namespace
} // namespace Ostrel::Tests
