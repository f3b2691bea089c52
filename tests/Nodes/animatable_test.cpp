// The play state: play ids, the hooks each command reaches and the values they are given.

#include "Nodes/RecordingAnimatable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using Journal = std::vector<std::string>;
} // namespace

TEST(Animatable, StartsStoppedWithItsDefaults)
{
    RecordingAnimatable run;
    EXPECT_EQ(run.getPlayId(), 0u);
    EXPECT_FALSE(run.isPlay());
    EXPECT_EQ(run.getPlayTiming(), 0.f);
    EXPECT_EQ(run.getSpeedFactor(), 1.f);
    EXPECT_EQ(run.getStartInterval(), 0.f);
    EXPECT_EQ(run.getIntervalBegin(), 0.f);
    EXPECT_EQ(run.getIntervalEnd(), -1.f);
    EXPECT_EQ(run.getPlayCount(), 1u);
    EXPECT_EQ(run.getStretch(), 1.f);
    EXPECT_FALSE(run.getLoop());
    EXPECT_FALSE(run.getReverse());
}

TEST(Animatable, EveryPlayGivesTheNextIdAndASecondOneRestartsTheRunningOne)
{
    RecordingAnimatable run;
    EXPECT_EQ(run.play(10.f), 1u);
    EXPECT_TRUE(run.isPlay());
    EXPECT_EQ(run.play(20.f), 2u);
    EXPECT_EQ(run.journal, (Journal{"play 10", "restart 20 1"}));
    EXPECT_EQ(run.getPlayTiming(), 20.f);

    // A refused restart answers 0: the run and its id stay.
    run.acceptRestart = false;
    EXPECT_EQ(run.play(30.f), 0u);
    EXPECT_TRUE(run.isPlay());
    EXPECT_EQ(run.getPlayId(), 2u);

    // Stopped, a refused play answers 0 and keeps the id; the next accepted one goes on from it.
    EXPECT_TRUE(run.stop());
    EXPECT_EQ(run.getPlayTiming(), 0.f);
    run.acceptPlay = false;
    EXPECT_EQ(run.play(40.f), 0u);
    EXPECT_FALSE(run.isPlay());
    EXPECT_EQ(run.getPlayId(), 2u);
    run.acceptPlay = true;
    EXPECT_EQ(run.play(50.f), 3u);
    EXPECT_EQ(run.journal,
              (Journal{"play 10", "restart 20 1", "restart 30 2", "stop 2", "play 40", "play 50"}));
}

TEST(Animatable, StopEndAndInterruptReachTheirHooksOnlyWhilePlaying)
{
    RecordingAnimatable run;
    EXPECT_FALSE(run.stop());
    run.end();
    EXPECT_FALSE(run.interrupt());
    EXPECT_TRUE(run.journal.empty());

    ASSERT_EQ(run.play(0.f), 1u);
    // An interrupt asks the class; the run plays on until it ends.
    EXPECT_TRUE(run.interrupt());
    run.acceptInterrupt = false;
    EXPECT_FALSE(run.interrupt());
    EXPECT_TRUE(run.isPlay());
    run.end();
    EXPECT_FALSE(run.isPlay());
    run.end();
    EXPECT_FALSE(run.stop());
    EXPECT_EQ(run.journal, (Journal{"play 0", "interrupt 1", "interrupt 1", "end 1"}));

    ASSERT_EQ(run.play(5.f), 2u);
    EXPECT_TRUE(run.stop());
    EXPECT_FALSE(run.isPlay());
    EXPECT_EQ(run.journal.back(), "stop 2");
}

TEST(Animatable, SettersStoreThenTellTheClass)
{
    RecordingAnimatable run;
    run.setStartInterval(100.f);
    run.setInterval(50.f, 300.f);
    run.setTiming(0.f);
    run.setTiming(25.f);
    EXPECT_EQ(run.getTiming(), 42.f);
    run.setFirstFrame();
    run.setLastFrame();
    run.setReverse(true);
    EXPECT_TRUE(run.getReverse());
    // Reversed, the first frame is the class's last and the other way round.
    run.setFirstFrame();
    run.setLastFrame();
    run.setLoop(true);
    run.setSpeedFactor(3.f);
    EXPECT_EQ(run.journal,
              (Journal{"setTiming 150", "setTiming 175", "setFirstFrame", "setLastFrame", "setReverse 1",
                       "setLastFrame", "setFirstFrame", "setLoop 1", "setSpeedFactor 3"}));
    EXPECT_TRUE(run.getLoop());
    EXPECT_EQ(run.getSpeedFactor(), 3.f);
    EXPECT_EQ(run.getIntervalBegin(), 50.f);
    EXPECT_EQ(run.getIntervalEnd(), 300.f);
    run.setPlayCount(4);
    run.setStretch(2.f);
    EXPECT_EQ(run.getPlayCount(), 4u);
    EXPECT_EQ(run.getStretch(), 2.f);
}
} // namespace Ostrel::Tests
