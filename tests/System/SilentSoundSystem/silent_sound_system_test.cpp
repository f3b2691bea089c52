// The silent sound system: lengths from the decoder, positions by the clock, one clock per source.

#include "Support/TestKernel.h"
#include "Support/ToneDecoder.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// The monotonic clock read just before and just after a call. A loaded machine stretches any sleep, so
// a position is checked against the times measured around the calls, not against the time slept.
struct Mark
{
    Clock::time_point before;
    Clock::time_point after;
    bool ok = true;
};

template <class Call> Mark mark(Call call)
{
    Mark result;
    result.before = Clock::now();
    if constexpr (std::is_same_v<decltype(call()), bool>)
    {
        result.ok = call();
    }
    else
    {
        call();
    }
    result.after = Clock::now();
    return result;
}

// A position taken during `read` of a source whose clock started during `start`: the time from the end
// of one call to the beginning of the other at least, from the beginning of one to the end of the other
// at most.
::testing::AssertionResult elapsedBetween(float positionMs, const Mark& start, const Mark& read)
{
    using Ms = std::chrono::duration<double, std::milli>;
    const double least = Ms(read.before - start.after).count();
    const double most = Ms(read.after - start.before).count();
    // The position is a float of milliseconds.
    const double slack = 0.01;
    if (positionMs >= least - slack && positionMs <= most + slack)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "position " << positionMs << " ms, elapsed " << least << " .. " << most << " ms";
}

// The position of a source, with the marks of its read.
struct Position
{
    float ms = 0.f;
    Mark read;
};

Position positionOf(SoundSourceInterface* source)
{
    Position position;
    position.read = mark([&] { position.ms = source->getPosMs(); });
    return position;
}

class SilentSoundSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createSilentSoundSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_system->initialize());
    }

    void TearDown() override
    {
        for (SoundSourceInterface* source : m_sources)
        {
            source->stop();
            source->destroy();
        }
        for (SoundBufferInterface* buffer : m_buffers)
        {
            buffer->destroy();
        }
        m_system->finalize();
        destroySilentSoundSystem(m_system);
    }

    SoundBufferInterface* makeBuffer(const ToneSettings& settings, bool streamed)
    {
        SoundBufferInterface* buffer = m_system->createSoundBuffer(m_decoders.make(settings), streamed);
        if (buffer != nullptr)
        {
            m_buffers.push_back(buffer);
        }
        return buffer;
    }

    SilentSoundSource* makeSource(SoundBufferInterface* buffer)
    {
        auto* source = static_cast<SilentSoundSource*>(m_system->createSoundSource(true, buffer));
        m_sources.push_back(source);
        return source;
    }

    ToneDecoderFactory m_decoders;
    TestKernel m_kernel;
    SoundSystemInterface* m_system = nullptr;
    std::vector<SoundBufferInterface*> m_buffers;
    std::vector<SoundSourceInterface*> m_sources;
};

TEST(SilentSoundSystemCreate, NullOutPointerFails)
{
    EXPECT_FALSE(createSilentSoundSystem(nullptr));
}

TEST_F(SilentSoundSystemTest, InitializeLogsItsStart)
{
    std::vector<LogLine> lines = m_kernel.logger().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Starting Silent Sound System...\n");
    EXPECT_EQ(lines[0].level, LM_INFO);
    m_system->onTurnSound(false);
    m_system->onTurnSound(true);
}

TEST_F(SilentSoundSystemTest, BuffersAreMadeForEveryDecoderAndKeepItsLength)
{
    ToneSettings mono;
    mono.channels = 1;
    mono.lengthMs = 1234.f;
    ToneSettings failing;
    failing.failDecode = true;
    failing.failSeek = true;
    failing.lengthMs = 800.f;
    for (const ToneSettings& settings : {ToneSettings{}, mono, failing})
    {
        for (bool streamed : {false, true})
        {
            SoundBufferInterface* buffer = makeBuffer(settings, streamed);
            ASSERT_NE(buffer, nullptr);
            buffer->update();
            EXPECT_FLOAT_EQ(makeSource(buffer)->getLengthMs(), settings.lengthMs);
        }
    }
    // Nothing is decoded and no decoder is kept.
    EXPECT_EQ(m_decoders.countLive(), 0u);
}

TEST_F(SilentSoundSystemTest, PositionFollowsTheClockThroughPauseAndStop)
{
    SilentSoundSource* source = makeSource(makeBuffer(ToneSettings{}, false));
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    Mark play = mark([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FALSE(source->play());
    // The process sleeps: a CPU-time clock would hardly move.
    std::this_thread::sleep_for(300ms);
    Position playing = positionOf(source);
    EXPECT_GE(playing.ms, 300.f);
    EXPECT_TRUE(elapsedBetween(playing.ms, play, playing.read));

    Mark pause = mark([&] { source->pause(); });
    EXPECT_FALSE(source->isPlaying());
    float paused = source->getPosMs();
    EXPECT_TRUE(elapsedBetween(paused, play, pause));
    std::this_thread::sleep_for(100ms);
    EXPECT_FLOAT_EQ(source->getPosMs(), paused);

    // Stop on a paused source forgets where it paused.
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    // Played again, the source measures from the start.
    Mark again = mark([&] { return source->play(); });
    ASSERT_TRUE(again.ok);
    std::this_thread::sleep_for(100ms);
    Position replayed = positionOf(source);
    EXPECT_TRUE(elapsedBetween(replayed.ms, again, replayed.read));
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
}

TEST_F(SilentSoundSystemTest, SourcesSharingABufferRunIndependently)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, true);
    SilentSoundSource* first = makeSource(buffer);
    SilentSoundSource* second = makeSource(buffer);
    SilentSoundSource* third = makeSource(buffer);

    Mark firstPlay = mark([&] { return first->play(); });
    Mark thirdPlay = mark([&] { return third->play(); });
    ASSERT_TRUE(firstPlay.ok);
    ASSERT_TRUE(thirdPlay.ok);
    std::this_thread::sleep_for(150ms);
    Mark secondPlay = mark([&] { return second->play(); });
    ASSERT_TRUE(secondPlay.ok);
    std::this_thread::sleep_for(150ms);
    Position firstAt = positionOf(first);
    Position secondAt = positionOf(second);
    EXPECT_TRUE(elapsedBetween(firstAt.ms, firstPlay, firstAt.read));
    // The later play counts from its own start, 150 ms or more after the first one's.
    EXPECT_TRUE(elapsedBetween(secondAt.ms, secondPlay, secondAt.read));

    // Stopping one, pausing another, leaves the third running on its own clock.
    first->stop();
    Mark pause = mark([&] { second->pause(); });
    float paused = second->getPosMs();
    EXPECT_FLOAT_EQ(first->getPosMs(), 0.f);
    EXPECT_TRUE(elapsedBetween(paused, secondPlay, pause));
    std::this_thread::sleep_for(100ms);
    Position thirdAt = positionOf(third);
    EXPECT_GE(thirdAt.ms, 400.f);
    EXPECT_TRUE(elapsedBetween(thirdAt.ms, thirdPlay, thirdAt.read));
    EXPECT_FLOAT_EQ(second->getPosMs(), paused);
    EXPECT_FLOAT_EQ(first->getPosMs(), 0.f);
}

TEST_F(SilentSoundSystemTest, PositionReachesTheLengthWhenTheSoundIsOver)
{
    // The sound service ends a sound whose position reached its length: by the clock it gets there on
    // time, for each of two sources on one buffer started apart.
    ToneSettings shortTone;
    shortTone.lengthMs = 300.f;
    SoundBufferInterface* buffer = makeBuffer(shortTone, false);
    SilentSoundSource* early = makeSource(buffer);
    SilentSoundSource* late = makeSource(buffer);
    Mark earlyPlay = mark([&] { return early->play(); });
    ASSERT_TRUE(earlyPlay.ok);
    std::this_thread::sleep_for(200ms);
    Mark latePlay = mark([&] { return late->play(); });
    ASSERT_TRUE(latePlay.ok);
    std::this_thread::sleep_for(150ms);
    Position earlyAt = positionOf(early);
    Position lateAt = positionOf(late);
    EXPECT_GE(earlyAt.ms, early->getLengthMs());
    EXPECT_TRUE(elapsedBetween(earlyAt.ms, earlyPlay, earlyAt.read));
    // The late one counts from its own start, 200 ms or more after the early one's.
    EXPECT_TRUE(elapsedBetween(lateAt.ms, latePlay, lateAt.read));
    std::this_thread::sleep_for(200ms);
    EXPECT_GE(late->getPosMs(), late->getLengthMs());
}

TEST_F(SilentSoundSystemTest, SourceIdsCountFromOne)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    SilentSoundSource* a = makeSource(buffer);
    SilentSoundSource* b = makeSource(buffer);
    EXPECT_EQ(a->getSourceId(), 0u);
    ASSERT_TRUE(a->play());
    ASSERT_TRUE(b->play());
    EXPECT_EQ(a->getSourceId(), 1u);
    EXPECT_EQ(b->getSourceId(), 2u);
    // A stopped source keeps its id; its next play takes a new one.
    a->stop();
    EXPECT_EQ(a->getSourceId(), 1u);
    ASSERT_TRUE(a->play());
    EXPECT_EQ(a->getSourceId(), 3u);
}

TEST_F(SilentSoundSystemTest, SourceWithoutBufferDoesNotPlay)
{
    SilentSoundSource* source = makeSource(nullptr);
    EXPECT_FALSE(source->play());
    EXPECT_FLOAT_EQ(source->getLengthMs(), 0.f);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    // No log: the silent system has nothing to report.
    EXPECT_EQ(m_kernel.logger().lines().size(), 1u);
}

TEST_F(SilentSoundSystemTest, SetPosMsRestartsAPlayingSourceAndStoresOtherwise)
{
    SilentSoundSource* source = makeSource(makeBuffer(ToneSettings{}, false));
    // The length is not consulted.
    EXPECT_TRUE(source->setPosMs(5000.f));
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f); // no id yet

    ASSERT_TRUE(source->play());
    std::this_thread::sleep_for(200ms);
    Mark restart = mark([&] { return source->setPosMs(50.f); });
    EXPECT_TRUE(restart.ok);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 2u);
    // The restarted source measures from 0 again.
    std::this_thread::sleep_for(50ms);
    Position restarted = positionOf(source);
    EXPECT_TRUE(elapsedBetween(restarted.ms, restart, restarted.read));
}

TEST_F(SilentSoundSystemTest, StoredValuesAndBufferChange)
{
    SoundBufferInterface* first = makeBuffer(ToneSettings{}, false);
    ToneSettings longer;
    longer.lengthMs = 900.f;
    SoundBufferInterface* second = makeBuffer(longer, false);
    SilentSoundSource* source = makeSource(first);
    EXPECT_TRUE(source->getHeadMode());
    source->setVolume(-0.5f);
    source->setPosition(gx::vec3f(1.f, 2.f, 3.f));
    source->setLoop(true);
    EXPECT_FLOAT_EQ(source->getVolume(), -0.5f);
    EXPECT_FLOAT_EQ(source->getPosition().y, 2.f);
    EXPECT_TRUE(source->getLoop());

    ASSERT_TRUE(source->play());
    source->setSoundBuffer(second);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSoundBuffer(), second);
    EXPECT_FLOAT_EQ(source->getLengthMs(), 900.f);
}

TEST_F(SilentSoundSystemTest, DestroyingAPlayingSourceStopsIt)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    SoundSourceInterface* source = m_system->createSoundSource(false, buffer);
    ASSERT_TRUE(source->play());
    source->destroy();
    // The pool hands the same slot out again, as a fresh idle source.
    SilentSoundSource* next = makeSource(buffer);
    EXPECT_FALSE(next->isPlaying());
    EXPECT_FLOAT_EQ(next->getPosMs(), 0.f);
}
} // namespace
} // namespace Ostrel::Tests
