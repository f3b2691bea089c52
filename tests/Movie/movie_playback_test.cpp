// Movie playback over the real resource manager, key-frame service, node prototypes and interpreter: the
// frame stepping forwards and backwards, loops, play counts and ends, seeks, the layers shown, hidden,
// posed, started and stopped by the steps, and the events the forward steps fire.

#include "Movie/MovieNodeKernel.h"
#include "Movie/SoundEmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The JSON list of `count` key frames, frame k at position (k, 2k), anchor (1, 1), scale (2, 3),
// rotation k / 10, with the opacity and volume given.
std::string framesOf(uint32_t count, float opacity = 1.f, float volume = 1.f)
{
    std::string out = "[";
    for (uint32_t k = 0; k != count; ++k)
    {
        out += (k != 0 ? ", " : "") + std::string("{\"Position\": [") + std::to_string(k) + ", " +
               std::to_string(2 * k) +
               "], \"AnchorPoint\": [1, 1], \"Scale\": [2, 3], \"Rotation\": " + std::to_string(k / 10.f) +
               ", \"Opacity\": " + std::to_string(opacity) + ", \"Volume\": " + std::to_string(volume) + "}";
    }
    return out + "]";
}

// A layer alive from `in` to `out` milliseconds.
std::string timed(const std::string& name, uint32_t index, const std::string& type, int in, int out,
                  const std::string& more = "")
{
    return movieLayer(name, index, type,
                      "\"In\": " + std::to_string(in) + ", \"Out\": " + std::to_string(out) +
                          (more.empty() ? "" : ", " + more));
}

class MoviePlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(kernel.setUp());
        // Layers 1 to 7 of "m": a layer of the whole movie, one of frames 3 and 4, a nested movie, a sound,
        // a nested movie timed by its remap table, an event at frame 5 and an internal object of frames 3
        // and 4. "child" is the nested movies' resource, "looped" loops over (400, 1000).
        const std::string remap = "\"TimeRemap\": [{\"LayerIndex\": 5, \"Times\": [" + remapTimes() + "]}]";
        kernel.frames("frames.bin",
                      "\"MaxIndex\": 7, " + remap + ", \"KeyFrames2D\": " +
                          jsonList({"{\"LayerIndex\": 1, \"KeyFrame2D\": " + framesOf(25, 0.5f) + "}",
                                    "{\"LayerIndex\": 2, \"KeyFrame2D\": " + framesOf(2) + "}",
                                    "{\"LayerIndex\": 3, \"KeyFrame2D\": " + framesOf(25, 0.25f) + "}",
                                    "{\"LayerIndex\": 4, \"KeyFrame2D\": " + framesOf(25, 1.f, 0.3f) + "}",
                                    "{\"LayerIndex\": 5, \"KeyFrame2D\": " + framesOf(25) + "}",
                                    "{\"LayerIndex\": 6, \"KeyFrame2D\": " + eventFrames() + "}",
                                    "{\"LayerIndex\": 7, \"KeyFrame2D\": " + framesOf(2) + "}"}));
        kernel.frames("child.bin",
                      "\"MaxIndex\": 1, \"KeyFrames2D\": [{\"LayerIndex\": 1, \"Immutable\": true,"
                      " \"KeyFrame2D\": [{\"Opacity\": 1}]}]");
        ASSERT_TRUE(kernel.loadRecords(
            {movieOf("child", "child.bin", {movieLayer("inside", 1, "MovieNullObject")}),
             resourceRecord("Meta_ResourceSound", "src_sound", "ResourceSound", "\"FilePath\": \"none.ogg\""),
             resourceRecord("Meta_ResourceInternalObject", "src_internal", "ResourceInternalObject",
                            "\"InternalName\": \"door\", \"InternalGroup\": \"house\""),
             movieOf("m", "frames.bin",
                     {timed("whole", 1, "MovieNullObject", 0, 1000),
                      timed("window", 2, "MovieNullObject", 100, 200),
                      timed("nested", 3, "Movie", 0, 1000, "\"Source\": \"child\""),
                      timed("sound", 4, "Sound", 0, 1000, "\"Source\": \"src_sound\""),
                      timed("remap", 5, "Movie", 0, 1000, "\"Source\": \"child\", \"TimeRemap\": true"),
                      timed("ring", 6, "MovieEvent", 200, 1000),
                      timed("internal", 7, "MovieInternalObject", 100, 200, "\"Source\": \"src_internal\"")}),
             movieOf("looped", "frames.bin", {timed("whole", 1, "MovieNullObject", 0, 1000)},
                     "\"LoopSegment\": [400, 1000]")},
            "movies.bin"))
            << kernel.logger().text();
        movie = kernel.movie("movie", "m");
        ASSERT_NE(movie, nullptr);
        setGlobal("movie", movie->getEmbed());
        ASSERT_TRUE(kernel.run("class Door(object):\n"
                               "    pass\n"
                               "door = Door()\n"
                               "hides = []\n"
                               "ends = []\n"
                               "rings = []\n"
                               "def get(group, name):\n"
                               "    return door\n"
                               "def hide(node, obj, flag):\n"
                               "    hides.append(flag)\n"
                               "def end(node, playId, ended):\n"
                               "    ends.append((str(node.getName()), playId, ended))\n"
                               "def ring(position):\n"
                               "    rings.append((position.x, position.y, position.z))\n"
                               "movie.setEventListener(onMovieGetInternal=get, onMovieHideInternal=hide,\n"
                               "    onMovieEnd=end)\n"))
            << kernel.logger().text();
        ASSERT_TRUE(movie->setMovieEvent(kernel.str("ring"), kernel.global("ring")));
        ASSERT_TRUE(movie->enable()) << kernel.logger().text();
    }
    void TearDown() override { kernel.tearDown(); }

    // The event layer's own frames over its life of 20 frames: (5 + k, 6) at its frame k, so that only its
    // frame 0 gives (5, 6).
    static std::string eventFrames()
    {
        std::string out = "[";
        for (uint32_t k = 0; k != 20; ++k)
        {
            out += (k != 0 ? ", " : "") + std::string("{\"Position\": [") + std::to_string(5 + k) + ", 6]}";
        }
        return out + "]";
    }

    static std::string remapTimes()
    {
        std::string out;
        for (uint32_t k = 0; k != 25; ++k)
        {
            out += (k != 0 ? ", " : "") + std::to_string(7 * k);
        }
        return out;
    }

    void setGlobal(const char* name, PyObject* object) const
    {
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
    }

    // Plays from the movie's current time, then updates it in steps of `step` milliseconds.
    uint32_t play()
    {
        now = 0.f;
        return movie->play(now);
    }
    void steps(float step, int count = 1, Movie* target = nullptr)
    {
        for (int k = 0; k != count; ++k)
        {
            (target != nullptr ? target : movie)->update(now, step);
            now += step;
        }
    }
    Node* layer(uint32_t index) const { return movie->getLayerNode(index); }
    Movie* nested(uint32_t index) const { return static_cast<Movie*>(movie->getLayerNode(index)); }

    MovieNodeKernel kernel;
    Movie* movie = nullptr;
    float now = 0.f;
};

TEST_F(MoviePlaybackTest, FramesAdvanceLoopAndRunBackwards)
{
    struct Case
    {
        const char* resource;
        float seek;
        bool reverse;
        bool loop;
        float step;
        int count;
        uint32_t frame;
        float kept;
    };
    // fd 40 throughout.
    const Case cases[] = {
        // 100 ms from frame 0 passes frames 1 and 2 and keeps 20 ms; the next step passes 3 frames.
        {"m", 0.f, false, false, 100.f, 1, 2, 20.f},
        {"m", 0.f, false, false, 100.f, 2, 5, 0.f},
        // Backwards from frame 10 with 100 ms ends at frame 8 with 20 ms kept.
        {"m", 400.f, true, false, 100.f, 1, 8, 20.f},
        // A loop over (400, 1000) ends at frame 24 and restarts at 400 ms plus the time left over.
        {"looped", 900.f, false, true, 100.f, 1, 11, 0.f},
        {"looped", 900.f, false, true, 140.f, 1, 12, 0.f},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(std::string(row.resource) + " seek " + std::to_string(row.seek) + " step " +
                     std::to_string(row.step) + " x" + std::to_string(row.count));
        Movie* target = kernel.movie("target", row.resource);
        ASSERT_TRUE(target->enable());
        target->setLoop(row.loop);
        target->setReverse(row.reverse);
        target->setTiming(row.seek);
        now = 0.f;
        ASSERT_NE(target->play(now), 0u);
        steps(row.step, row.count, target);
        EXPECT_EQ(target->getCurrentFrame(), row.frame);
        EXPECT_NEAR(target->getFrameTiming(), row.kept, 0.001f);
        EXPECT_TRUE(target->isPlay());
        target->destroy();
    }
}

// A run that starts inside an update step counts only the part of the step after its start.
TEST_F(MoviePlaybackTest, ARunStartedInsideAStepCountsTheStepFromItsStart)
{
    ASSERT_NE(movie->play(60.f), 0u);
    movie->update(0.f, 100.f);
    EXPECT_EQ(movie->getCurrentFrame(), 1u);
    EXPECT_NEAR(movie->getFrameTiming(), 0.f, 0.001f);
}

// A step that the speed factor makes no finite time is not counted, with a line: a frame time without a
// number held the movie on its frame for good, one without end ended a looping run.
TEST_F(MoviePlaybackTest, AStepOfNoFiniteTimeIsNotCounted)
{
    movie->setLoop(true);
    for (const char* factor : {"float('nan')", "float('inf')", "float('-inf')", "3e38"})
    {
        SCOPED_TRACE(factor);
        movie->setTiming(400.f);
        ASSERT_NE(play(), 0u);
        ASSERT_TRUE(kernel.run(std::string("movie.setSpeedFactor(") + factor + ")\n")) << kernel.logger().text();
        kernel.logger().clear();
        steps(16.f);
        EXPECT_TRUE(kernel.logger().contains("Movie::_update 'movie' step 16.000000 at speed factor "))
            << kernel.logger().text();
        EXPECT_EQ(movie->getCurrentFrame(), 10u);
        movie->setSpeedFactor(1.f);
        steps(40.f);
        EXPECT_EQ(movie->getCurrentFrame(), 11u);
        EXPECT_NEAR(movie->getFrameTiming(), 0.f, 0.001f);
        EXPECT_TRUE(movie->isPlay());
    }
}

TEST_F(MoviePlaybackTest, StepsShowHideAndPoseTheLayers)
{
    ASSERT_NE(play(), 0u);
    // Frame 0: the layers alive there are shown and posed at their frame 0; the later ones stay hidden.
    EXPECT_FALSE(layer(1)->isLocalHide());
    EXPECT_TRUE(layer(2)->isLocalHide());
    steps(80.f);
    ASSERT_EQ(movie->getCurrentFrame(), 2u);
    // Frame 2 of the whole layer: position (2, 4), origin its anchor, scale, rotation, personal alpha.
    EXPECT_EQ(layer(1)->getLocalPosition(), gx::vec3f(2.f, 4.f, 0.f));
    EXPECT_EQ(layer(1)->getOrigin(), gx::vec3f(1.f, 1.f, 0.f));
    EXPECT_EQ(layer(1)->getScale(), gx::vec3f(2.f, 3.f, 1.f));
    // A 2D key frame's angle comes negated in the frame's rotation.
    EXPECT_NEAR(layer(1)->getRotateX(), -0.2f, 1e-6f);
    EXPECT_EQ(layer(1)->getPersonalAlpha(), 0.5f);
    // A movie layer takes the opacity as its local alpha, a sound layer the volume.
    EXPECT_EQ(layer(3)->getLocalAlpha(), 0.25f);
    EXPECT_NEAR(static_cast<SoundEmitter*>(layer(4))->getVolume(), 0.3f, 1e-6f);
    // In 100 and out 200 are frames 3 and 5: shown for 3 and 4, hidden from 5.
    EXPECT_TRUE(layer(2)->isLocalHide());
    steps(40.f);
    EXPECT_FALSE(layer(2)->isLocalHide());
    EXPECT_EQ(layer(2)->getLocalPosition(), gx::vec3f(0.f, 0.f, 0.f));
    steps(40.f);
    EXPECT_FALSE(layer(2)->isLocalHide());
    EXPECT_EQ(layer(2)->getLocalPosition(), gx::vec3f(1.f, 2.f, 0.f));
    steps(40.f);
    EXPECT_TRUE(layer(2)->isLocalHide());

    // A step from frame 2 to frame 6 never shows a layer alive only for frames 3 and 4.
    movie->setTiming(80.f);
    ASSERT_TRUE(kernel.run("del hides[:]\n"));
    steps(160.f);
    ASSERT_EQ(movie->getCurrentFrame(), 6u);
    EXPECT_EQ(kernel.eval("hides"), "[]");
    EXPECT_TRUE(layer(7)->isLocalHide());
}

TEST_F(MoviePlaybackTest, NestedLayersPlayWithTheMovieAndRemapsSetTheirTime)
{
    ASSERT_NE(play(), 0u);
    EXPECT_TRUE(nested(3)->isPlay());
    // A layer timed by its remap table is never started; each step sets its time from the table.
    EXPECT_FALSE(nested(5)->isPlay());
    steps(120.f);
    EXPECT_FALSE(nested(5)->isPlay());
    EXPECT_EQ(nested(5)->getTiming(), 21.f);
    // Speed and direction reach the playing layers.
    movie->setSpeedFactor(2.f);
    EXPECT_EQ(nested(3)->getSpeedFactor(), 2.f);
    movie->setReverse(true);
    EXPECT_TRUE(nested(3)->getReverse());
    movie->setReverse(false);
    // A stop stops the nested movie too.
    EXPECT_TRUE(movie->stop());
    EXPECT_FALSE(nested(3)->isPlay());
}

TEST_F(MoviePlaybackTest, RunsEndAndTellTheirEnd)
{
    movie->setPlayCount(2);
    const uint32_t id = play();
    ASSERT_NE(id, 0u);
    steps(100.f, 12);
    EXPECT_TRUE(movie->isPlay());
    EXPECT_EQ(kernel.eval("ends"), "[]");
    steps(100.f, 8);
    EXPECT_FALSE(movie->isPlay());
    EXPECT_EQ(movie->getCurrentFrame(), 24u);
    EXPECT_EQ(kernel.eval("ends"), "[('movie', " + std::to_string(id) + ", True)]");

    // A play count of 0 wraps below zero: the run keeps restarting.
    Movie* endless = kernel.movie("endless", "m");
    ASSERT_TRUE(endless->enable());
    endless->setPlayCount(0);
    now = 0.f;
    ASSERT_NE(endless->play(now), 0u);
    steps(100.f, 50, endless);
    EXPECT_TRUE(endless->isPlay());
    // Five runs of 960 ms and 200 ms into the sixth.
    EXPECT_EQ(endless->getCurrentFrame(), 5u);
    endless->destroy();

    // A stop and a deactivation end the run with False.
    movie->setTiming(0.f);
    const uint32_t stopped = play();
    EXPECT_TRUE(movie->stop());
    const uint32_t deactivated = play();
    movie->disable();
    EXPECT_EQ(kernel.eval("ends[1:]"), "[('movie', " + std::to_string(stopped) + ", False), ('movie', " +
                                           std::to_string(deactivated) + ", False)]");

    // Inactive, a seek only logs; uncompiled, the time is 0 with its line.
    kernel.logger().clear();
    movie->setTiming(100.f);
    movie->release();
    EXPECT_EQ(movie->getTiming(), 0.f);
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{"Movie.setTiming: 'movie' not activate",
                                                         "Movie.getTiming: 'movie' not compile"}));
}

TEST_F(MoviePlaybackTest, ASeekPastTheEndEndsTheRunAtItsNextStep)
{
    ASSERT_NE(play(), 0u);
    // Past the duration the time stays on the movie's last moment, and the next step ends the run.
    movie->setTiming(5000.f);
    EXPECT_EQ(movie->getTiming(), 1000.f);
    steps(10.f);
    EXPECT_FALSE(movie->isPlay());
    // An interval that ends before the first frame ends at frame 0, not past every frame.
    movie->setTiming(0.f);
    movie->setInterval(0.f, 10.f);
    ASSERT_NE(play(), 0u);
    steps(10.f);
    EXPECT_FALSE(movie->isPlay());
}

TEST_F(MoviePlaybackTest, EventsFireOncePerPassOverTheirFirstFrame)
{
    // A seek to frame 3 fires nothing; the step 3 -> 5 fires with the frame's position, 5 -> 6 does not.
    movie->setTiming(120.f);
    ASSERT_NE(play(), 0u);
    steps(80.f);
    ASSERT_EQ(movie->getCurrentFrame(), 5u);
    EXPECT_EQ(kernel.eval("rings"), "[(5.0, 6.0, 0.0)]");
    steps(40.f);
    EXPECT_EQ(kernel.eval("len(rings)"), "1");
    // Not backwards, and not when a seek lands on it.
    movie->setReverse(true);
    steps(40.f, 3);
    movie->setReverse(false);
    movie->setTiming(200.f);
    steps(10.f);
    EXPECT_EQ(kernel.eval("len(rings)"), "1");

    // With 16 ms steps at 40 ms a frame it fires once over a whole run.
    ASSERT_TRUE(movie->stop());
    ASSERT_TRUE(kernel.run("del rings[:]\n"));
    movie->setTiming(0.f);
    ASSERT_NE(play(), 0u);
    steps(16.f, 40);
    EXPECT_EQ(kernel.eval("len(rings)"), "1");
    // Again after a loop restart.
    movie->setLoop(true);
    steps(16.f, 50);
    EXPECT_EQ(kernel.eval("len(rings)"), "2");
}

TEST_F(MoviePlaybackTest, AnEventOnTheStartFrameFiresOnTheFirstStepOfARun)
{
    ASSERT_TRUE(kernel.loadRecords(
        {movieOf("opening", "frames.bin", {timed("start", 6, "MovieEvent", 0, 1000)})}, "opening.bin"));
    Movie* opening = kernel.movie("opening", "opening");
    ASSERT_TRUE(opening->setMovieEvent(kernel.str("start"), kernel.global("ring")));
    ASSERT_TRUE(opening->enable());
    opening->setLoop(true);
    now = 0.f;
    ASSERT_NE(opening->play(now), 0u);
    steps(40.f, 2, opening);
    EXPECT_EQ(kernel.eval("len(rings)"), "1");
    // A whole run later the restart at frame 0 fires it again.
    steps(40.f, 25, opening);
    EXPECT_EQ(kernel.eval("len(rings)"), "2");
    // A seek onto frame 0 before the first step of a run is no start: that step fires nothing.
    ASSERT_TRUE(opening->stop());
    ASSERT_NE(opening->play(now), 0u);
    opening->setTiming(0.f);
    steps(40.f, 2, opening);
    EXPECT_EQ(kernel.eval("len(rings)"), "2");
}
} // namespace
} // namespace Ostrel::Tests

namespace Ostrel::Tests
{
namespace
{
TEST_F(MoviePlaybackTest, AScriptThatReplacesTheMovieInsideAStepEndsThatStep)
{
    // The internal object's show runs a script that gives the movie another resource: the step stops
    // there instead of using the layers that went.
    ASSERT_TRUE(kernel.run(
        "def swap(node, obj, flag):\n"
        "    if not flag:\n"
        "        movie.setResourceMovie('child')\n"
        "movie.setEventListener(onMovieGetInternal=get, onMovieHideInternal=swap, onMovieEnd=end)\n"));
    ASSERT_NE(play(), 0u);
    steps(120.f);
    EXPECT_EQ(movie->getResourceMovie(), kernel.movieResource("child"));
    EXPECT_EQ(movie->getLayerNodes().size(), 2u);
    steps(40.f, 3);
}

// A nested movie's end handler that gives the outer movie another resource destroys the nested movie while
// the outer one stops it: at the loop restart (which goes on to seek and play it) and at the outer stop.
TEST_F(MoviePlaybackTest, ANestedMovieWhoseEndReplacesTheOuterMovieIsNotUsedAfterIt)
{
    setGlobal("inner", nested(3)->getEmbed());
    ASSERT_TRUE(kernel.run("def swapOuter(node, playId, ended):\n"
                           "    movie.setResourceMovie('child')\n"
                           "inner.setEventListener(onMovieEnd=swapOuter)\n"));
    movie->setLoop(true);
    ASSERT_NE(play(), 0u);
    steps(40.f, 30);
    EXPECT_EQ(movie->getResourceMovie(), kernel.movieResource("child"));
    EXPECT_EQ(movie->getLayerNodes().size(), 2u);
    EXPECT_TRUE(movie->isPlay());
    steps(40.f, 3);

    movie->setResourceMovie(kernel.movieResource("m"));
    ASSERT_TRUE(movie->isCompile()) << kernel.logger().text();
    setGlobal("inner", nested(3)->getEmbed());
    ASSERT_TRUE(kernel.run("inner.setEventListener(onMovieEnd=swapOuter)\n"));
    ASSERT_NE(play(), 0u);
    steps(40.f, 2);
    EXPECT_TRUE(movie->stop());
    EXPECT_EQ(movie->getResourceMovie(), kernel.movieResource("child"));
    EXPECT_EQ(kernel.eval("ends[-1][2]"), "False");
}
} // namespace
} // namespace Ostrel::Tests
