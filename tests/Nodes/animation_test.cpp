// Frame animations made through the node prototypes over image resources of real PNG files (ImageMagick)
// and animation resources of the metadata writer, on the recording render system: the seek and its read
// back, playback driven by the update with chosen steps and handlers of the embedded interpreter, the
// play state from scripts, and the faults a handler or a sequence of no time could cause.

#include "Nodes/Animation.h"
#include "Nodes/AnimationTestKernel.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImage.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(&system));
        kernel.picture("frame.png", 8, 8, "xc:red");
        std::vector<std::string> records;
        for (const char* image : {"f0", "f1", "f2"})
        {
            records.push_back(imageRecord(image, "frame.png"));
        }
        records.push_back(animationRecord("three", {{"f0", 100.f}, {"f1", 100.f}, {"f2", 200.f}}));
        records.push_back(animationRecord("two", {{"f0", 100.f}, {"f1", 100.f}}));
        records.push_back(animationRecord("timeless", {{"f0", 0.f}, {"f1", 0.f}}));
        ASSERT_TRUE(kernel.loadRecords(records)) << kernel.logger().text();
    }
    void TearDown() override { kernel.tearDown(); }

    // An enabled animation of the resource, known to scripts as `anim` with the handlers in `heard`.
    Animation* animation(const char* resource, const char* name = "anim")
    {
        auto* made = kernel.make<Animation>("Animation", name);
        if (made == nullptr)
        {
            return nullptr;
        }
        made->setAnimationResource(kernel.findAs<ResourceAnimation>(resource));
        EXPECT_TRUE(made->enable()) << kernel.logger().text();
        kernel.expose(name, made);
        return made;
    }

    // Binds the handlers named (each appends its event's name and arguments to `heard`, the animation
    // compared with `anim` by identity) through setEventListener.
    void listen(const std::vector<std::string>& events)
    {
        std::string code = "heard = []\n"
                           "def note(name):\n"
                           "    return lambda a, *rest: heard.append((name, a is anim) + rest)\n"
                           "anim.setEventListener(";
        for (size_t i = 0; i != events.size(); ++i)
        {
            code += (i != 0 ? ", " : "") + events[i] + "=note('" + events[i] + "')";
        }
        ASSERT_TRUE(kernel.run(code + ")\n")) << kernel.errors();
    }

    ResourceImage* image(const char* name) const { return kernel.findAs<ResourceImage>(name); }

    RecordingRenderSystem system;
    AnimationTestKernel kernel;
};
} // namespace

TEST_F(AnimationTest, SeeksWalkTheUnstretchedDelays)
{
    Animation* anim = animation("three");
    ASSERT_NE(anim, nullptr);
    struct Case
    {
        float timing;
        uint32_t frame;
        float spent;
        float readBack;
        const char* image;
    };
    const Case cases[] = {
        {250.f, 2, 50.f, 250.f, "f2"},
        {400.f, 0, 0.f, 0.f, "f0"},
        {450.f, 0, 50.f, 50.f, "f0"},
        {-5.f, 0, -5.f, -5.f, "f0"},
        {150.f, 1, 50.f, 150.f, "f1"},
    };
    for (float stretch : {1.f, 2.f})
    {
        anim->setStretch(stretch);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.timing) + " stretch " + std::to_string(stretch));
            anim->setTiming(c.timing);
            EXPECT_EQ(anim->getCurrentFrame(), c.frame);
            EXPECT_FLOAT_EQ(anim->getFrameTiming(), c.spent);
            EXPECT_FLOAT_EQ(anim->getTiming(), c.readBack);
            EXPECT_EQ(anim->getImageResource(), image(c.image));
            EXPECT_TRUE(anim->isCompile());
        }
    }
    // The start interval and the interval's begin come first.
    anim->setStartInterval(100.f);
    anim->setInterval(50.f, -1.f);
    anim->setTiming(0.f);
    EXPECT_EQ(anim->getCurrentFrame(), 1u);
    EXPECT_FLOAT_EQ(anim->getFrameTiming(), 50.f);
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
}

TEST_F(AnimationTest, PlaybackFollowsTheStepsAndRaisesItsEvents)
{
    struct Step
    {
        float at;
        uint32_t frame;
        float spent;
        bool playing;
    };
    struct Case
    {
        const char* what;
        bool loop;
        uint32_t playCount;
        float stretch;
        std::vector<std::string> events;
        std::vector<Step> steps;
        // The handlers' calls, in order.
        const char* heard;
    };
    const Case cases[] = {
        {"once",
         false,
         1,
         1.f,
         {"onAnimationEnd", "onFrameEnd"},
         {{60, 0, 60, true}, {120, 1, 20, true}, {180, 1, 80, true}, {240, 1, 0, false}, {300, 1, 0, false}},
         "[('onFrameEnd', True, 0), ('onFrameEnd', True, 1), ('onAnimationEnd', True, 1, True)]"},
        {"looping",
         true,
         1,
         1.f,
         {"onAnimationEnd"},
         {{60, 0, 60, true}, {120, 1, 20, true}, {180, 1, 80, true}, {240, 0, 40, true}, {300, 1, 0, true}},
         "[]"},
        {"twice",
         false,
         2,
         1.f,
         {"onAnimationEnd"},
         {{240, 0, 40, true}, {300, 1, 0, true}, {360, 1, 60, true}, {420, 1, 0, false}},
         "[('onAnimationEnd', True, 1, True)]"},
        {"stretched",
         false,
         1,
         2.f,
         {"onAnimationEnd"},
         {{120, 0, 120, true}, {240, 1, 40, true}, {360, 1, 160, true}, {420, 1, 0, false}},
         "[('onAnimationEnd', True, 1, True)]"},
        // A tick handler that does nothing keeps the frame; its event comes once every delay.
        {"ticking",
         false,
         1,
         1.f,
         {"onFrameTick"},
         {{60, 0, 60, true}, {120, 0, 20, true}, {180, 0, 80, true}, {240, 0, 40, true}},
         "[('onFrameTick', True, 0, 2), ('onFrameTick', True, 0, 2)]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animation* anim = animation("two", c.what);
        ASSERT_NE(anim, nullptr);
        ASSERT_TRUE(kernel.run(std::string("anim = ") + c.what + "\n")) << kernel.errors();
        listen(c.events);
        anim->setLoop(c.loop);
        anim->setPlayCount(c.playCount);
        anim->setStretch(c.stretch);
        ASSERT_EQ(anim->play(0.f), 1u);
        float now = 0.f;
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(step.at);
            while (now < step.at)
            {
                anim->update(now, 60.f);
                now += 60.f;
            }
            EXPECT_EQ(anim->getCurrentFrame(), step.frame);
            EXPECT_FLOAT_EQ(anim->getFrameTiming(), step.spent);
            EXPECT_EQ(anim->isPlay(), step.playing);
            EXPECT_EQ(anim->getImageResource(), image(step.frame == 0 ? "f0" : "f1"));
        }
        EXPECT_EQ(kernel.eval("heard"), c.heard);
        EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
    }
}

TEST_F(AnimationTest, HandlersMoveStopAndReleaseTheAnimation)
{
    // A tick handler that sets the frame moves it.
    Animation* anim = animation("three");
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(kernel.run("moves = []\n"
                           "def tick(a, frame, count):\n"
                           "    moves.append(frame)\n"
                           "    a.setCurrentFrame((frame + 1) % count)\n"
                           "anim.setEventListener(onFrameTick=tick)\n"))
        << kernel.errors();
    anim->setLoop(true);
    ASSERT_NE(anim->play(0.f), 0u);
    for (float now = 0.f; now < 450.f; now += 50.f)
    {
        anim->update(now, 50.f);
    }
    // Each move starts the frame afresh: 0 at 100, 1 at 200, 2 at 400; the frame shown is the new one.
    EXPECT_EQ(kernel.eval("moves"), "[0, 1, 2]");
    EXPECT_EQ(anim->getCurrentFrame(), 0u);
    EXPECT_EQ(anim->getImageResource(), image("f0"));

    // Deactivating a playing animation tells its end handler it did not reach its end.
    Animation* other = animation("two", "other");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(kernel.run("anim = other\n")) << kernel.errors();
    listen({"onAnimationEnd"});
    const uint32_t id = other->play(0.f);
    ASSERT_EQ(other->play(0.f), id + 1);
    other->disable();
    EXPECT_FALSE(other->isPlay());
    EXPECT_EQ(kernel.eval("heard"), "[('onAnimationEnd', True, " + std::to_string(id + 1) + ", False)]");

    // A handler that releases the animation in a long step ends the walk at once.
    Animation* released = animation("two", "released");
    ASSERT_NE(released, nullptr);
    ASSERT_TRUE(kernel.run("anim = released\nends = []\n"
                           "def frameEnd(a, frame):\n"
                           "    ends.append(frame)\n"
                           "    a.release()\n"
                           "anim.setEventListener(onFrameEnd=frameEnd)\n"))
        << kernel.errors();
    released->setLoop(true);
    ASSERT_NE(released->play(0.f), 0u);
    kernel.logger().clear();
    released->update(0.f, 1000.f);
    EXPECT_EQ(kernel.eval("ends"), "[0]");
    EXPECT_FALSE(released->isPlay());
    EXPECT_FALSE(released->isCompile());
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
}

TEST_F(AnimationTest, APlayStartedLaterCountsOnlyThePartOfTheStepAfterIt)
{
    Animation* anim = animation("two");
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->play(130.f), 0u);
    anim->update(100.f, 60.f);
    EXPECT_FLOAT_EQ(anim->getFrameTiming(), 30.f);
    // A start after the whole step counts none of it.
    anim->stop();
    ASSERT_NE(anim->play(500.f), 0u);
    anim->update(160.f, 60.f);
    EXPECT_FLOAT_EQ(anim->getFrameTiming(), 30.f);
    anim->setSpeedFactor(2.f);
    anim->update(500.f, 10.f);
    EXPECT_FLOAT_EQ(anim->getFrameTiming(), 50.f);
}

TEST_F(AnimationTest, FramesAndDelaysAreCheckedAndNeedACompiledResource)
{
    Animation* anim = animation("three");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getFrameCount(), 3u);
    EXPECT_FLOAT_EQ(anim->getFrameDelay(2), 200.f);
    anim->setCurrentFrame(1);
    kernel.logger().clear();
    anim->setCurrentFrame(3);
    EXPECT_FLOAT_EQ(anim->getFrameDelay(3), 0.f);
    EXPECT_EQ(anim->getCurrentFrame(), 1u);
    EXPECT_EQ(anim->getImageResource(), image("f1"));

    auto* loose = kernel.make<Animation>("Animation", "loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getFrameCount(), 0u);
    EXPECT_FLOAT_EQ(loose->getFrameDelay(0), 0.f);
    loose->setCurrentFrame(0);
    EXPECT_EQ(loose->play(0.f), 0u);
    EXPECT_EQ(kernel.errorLines(), (std::vector<std::string>{
                                       "Animation.setCurrentFrame: 'anim' _frame(3) >= sequenceCount(3)",
                                       "ResourceAnimation::getSequenceDelay: 'three' index 3 out of range (count 3)",
                                       "Animation.getFrameCount: 'loose' not compiled resource",
                                       "Animation.getFrameDelay: 'loose' not compiled resource",
                                       "Animation.setCurrentFrame: 'loose' not activate",
                                       "Animation: 'loose' play not activate",
                                   }));
    // Another resource recompiles an active animation, which then shows the new sequence's first frame.
    anim->setCurrentFrame(2);
    anim->setAnimationResource(kernel.findAs<ResourceAnimation>("two"));
    EXPECT_TRUE(anim->isCompile() && anim->isActivate());
    EXPECT_EQ(anim->getFrameCount(), 2u);
    EXPECT_EQ(anim->getCurrentFrame(), 0u);
    EXPECT_EQ(anim->getImageResource(), image("f0"));
    EXPECT_TRUE(anim->getMaterial() != nullptr || anim->isInvalidateMaterial());

    // Without a resource the compile fails with its line.
    kernel.logger().clear();
    EXPECT_FALSE(loose->enable());
    EXPECT_EQ(kernel.errorLines(), (std::vector<std::string>{"Animation::_compile: 'loose' resource is null"}));
}

// Frames of no time neither hang the update nor divide by zero.
TEST_F(AnimationTest, FramesOfNoTimeAdvanceOncePerUpdate)
{
    // A stretch of 0 makes every frame timeless: a looping run advances one frame per update.
    Animation* anim = animation("two");
    ASSERT_NE(anim, nullptr);
    anim->setLoop(true);
    anim->setStretch(0.f);
    ASSERT_NE(anim->play(0.f), 0u);
    std::vector<uint32_t> frames;
    for (int update = 0; update != 4; ++update)
    {
        anim->update(float(update) * 16.f, 16.f);
        frames.push_back(anim->getCurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_TRUE(anim->isPlay());

    // A sequence of zero duration seeks to its first frame.
    Animation* timeless = animation("timeless", "timeless");
    ASSERT_NE(timeless, nullptr);
    timeless->setCurrentFrame(1);
    timeless->setTiming(50.f);
    EXPECT_EQ(timeless->getCurrentFrame(), 0u);
    EXPECT_FLOAT_EQ(timeless->getFrameTiming(), 0.f);
    EXPECT_TRUE(std::isfinite(timeless->getTiming()));
    timeless->setLoop(true);
    ASSERT_NE(timeless->play(0.f), 0u);
    timeless->update(0.f, 16.f);
    EXPECT_TRUE(timeless->isPlay());
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
}

// A seek the walk over the delays cannot place shows the first frame from its start; the frame time from
// before it stayed, and a looping run whose step is that large walked its sequence for ever.
TEST_F(AnimationTest, SeeksBeyondTheWalkStartTheRun)
{
    Animation* anim = animation("three");
    ASSERT_NE(anim, nullptr);
    const float timings[] = {std::nanf(""), INFINITY, 6716752384.f, 1e30f};
    for (float timing : timings)
    {
        anim->setTiming(50.f);
        anim->setTiming(timing);
        EXPECT_EQ(anim->getCurrentFrame(), 0u) << timing;
        EXPECT_FLOAT_EQ(anim->getFrameTiming(), 0.f) << timing;
    }
    // Whole runs taken off 419431584 ms leave 32 ms below 0 by rounding, less than a run: that remainder
    // is walked, so frame 0 shows with the time before it that the rounding left.
    anim->setTiming(50.f);
    anim->setTiming(419431584.f);
    EXPECT_EQ(anim->getCurrentFrame(), 0u);
    EXPECT_FLOAT_EQ(anim->getFrameTiming(), -32.f);
    // 16 ms at this factor are 6716752384 ms, a time whose remainder after whole runs is lost.
    anim->setTiming(0.f);
    anim->setLoop(true);
    ASSERT_NE(anim->play(0.f), 0u);
    ASSERT_TRUE(kernel.run("anim.setSpeedFactor(419797024.0)\n")) << kernel.errors();
    anim->update(0.f, 16.f);
    EXPECT_TRUE(anim->isPlay());
    EXPECT_LT(anim->getCurrentFrame(), 3u);
    EXPECT_LT(anim->getFrameTiming(), 200.f);
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();

    // The run's start at such a time (a movie layer's start interval, a script's interval): each wrap
    // seeks there, and the update goes on from the first frame.
    anim->setSpeedFactor(1.f);
    const std::pair<float, const char*> starts[] = {{std::nanf(""), "None"},
                                                    {1e30f, "None"},
                                                    {0.f, "anim.setInterval(float('inf'), 0)"}};
    for (const auto& [start, interval] : starts)
    {
        SCOPED_TRACE(interval);
        anim->setStartInterval(start);
        ASSERT_TRUE(kernel.run(std::string(interval) + "\n")) << kernel.errors();
        anim->setCurrentFrame(2);
        anim->update(16.f, 250.f);
        EXPECT_TRUE(anim->isPlay());
        EXPECT_EQ(anim->getCurrentFrame(), 0u);
        EXPECT_FLOAT_EQ(anim->getFrameTiming(), 0.f);
    }
}

TEST_F(AnimationTest, ThePlayStateFromScripts)
{
    Animation* anim = animation("three");
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(kernel.run("check(isinstance(anim, Animation) and isinstance(anim, Sprite))\n"
                           "check(isinstance(anim, Animatable) and isinstance(anim, Node))\n"
                           "check(anim.getFrameCount() == 3 and anim.getFrameDelay(2) == 200)\n"
                           "check(not anim.isPlay() and anim.getPlayId() == 0)\n"
                           "anim.setTiming(250)\n"
                           "check(anim.getCurrentFrame() == 2 and anim.getTiming() == 250)\n"
                           "anim.setFirstFrame()\n"
                           "check(anim.getCurrentFrame() == 0)\n"
                           "anim.setLastFrame()\n"
                           "check(anim.getCurrentFrame() == 2)\n"
                           "anim.setCurrentFrame(1)\n"
                           "check(anim.getCurrentFrame() == 1 and anim.getTiming() == 100)\n"
                           "anim.setInterval(100, 300)\n"
                           "check(anim.getIntervalBegin() == 100 and anim.getIntervalEnd() == 300)\n"
                           "anim.setTiming(50)\n"
                           "check(anim.getCurrentFrame() == 1 and anim.getTiming() == 150)\n"
                           "anim.setLoop(True)\n"
                           "check(anim.getLoop())\n"
                           "check(not anim.stop())\n"))
        << kernel.errors();
    const uint32_t id = anim->play(0.f);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(kernel.run("check(anim.isPlay() and anim.getPlayId() == " + std::to_string(id) + ")\n"
                           "check(anim.stop())\n"
                           "check(not anim.isPlay() and anim.getPlayId() == " + std::to_string(id) + ")\n"))
        << kernel.errors();
    EXPECT_FALSE(anim->isPlay());
    EXPECT_TRUE(anim->getLoop());
}

// A step that the speed factor makes no finite time is not counted (a looping animation walked it for
// ever); the animation goes on with the next finite step. A seek to a time without end shows the first
// frame from its start.
TEST_F(AnimationTest, AStepOfNoFiniteTimeIsNotCounted)
{
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        float speed;
        float step;
    } cases[] = {
        {"a step that is not a number", 1.f, nan},
        {"a step without end", 1.f, INFINITY},
        {"a speed factor that is not a number", nan, 16.f},
        {"a speed factor without end", INFINITY, 16.f},
        {"a step past the float range at its speed", 1e38f, 16.f},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = "anim" + std::to_string(index++);
        Animation* anim = animation("three", name.c_str());
        ASSERT_NE(anim, nullptr);
        anim->setLoop(true);
        ASSERT_NE(anim->play(0.f), 0u);
        anim->update(0.f, 150.f);
        ASSERT_EQ(anim->getCurrentFrame(), 1u);
        anim->setSpeedFactor(c.speed);
        kernel.logger().clear();
        anim->update(150.f, c.step);
        EXPECT_EQ(anim->getCurrentFrame(), 1u);
        EXPECT_TRUE(kernel.logger().contains("Animation::_update '" + name + "' step ")) << kernel.logger().text();
        anim->setSpeedFactor(1.f);
        anim->update(166.f, 60.f);
        EXPECT_EQ(anim->getCurrentFrame(), 2u);
        EXPECT_TRUE(anim->isPlay());
    }

    Animation* anim = animation("three", "seeking");
    ASSERT_NE(anim, nullptr);
    anim->setLoop(true);
    ASSERT_NE(anim->play(0.f), 0u);
    anim->setTiming(-INFINITY);
    EXPECT_EQ(anim->getCurrentFrame(), 0u);
    anim->update(0.f, 150.f);
    EXPECT_EQ(anim->getCurrentFrame(), 1u);
}
} // namespace Ostrel::Tests
