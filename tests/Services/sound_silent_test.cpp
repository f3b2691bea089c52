// Sounds from files through the file, codec and sound systems: the silent sound system keeps time by the
// clock, so sources made from real Ogg Vorbis files end on time without any output, and the music
// amplifier goes through a playlist on it. A loaded machine stretches the sleeps between frames, so the
// checks are on the times of the frames themselves: a sound ends in the first frame whose time steps
// reach its length, not in one before it and not in one after.

#include "Services/Music/AmplifierServiceInterface.h"
#include "SoundTestKernel.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "TestPlaylists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Frames at the pace of a game, each stepped by the real time since the one before; their times are
// counted from a start taken just before the call that started the sound.
class Frames
{
public:
    explicit Frames(SoundTestKernel& kernel) : m_kernel(kernel) {}

    // Starts the count just before the call and answers what the call answered; the call's own length
    // is kept, since the source's clock starts somewhere inside it.
    template <class Call> bool start(Call call)
    {
        m_start = Clock::now();
        const bool result = call();
        m_startCallMs = Ms(Clock::now() - m_start).count();
        m_last = m_start;
        m_times.clear();
        return result;
    }

    // Frames while the condition holds, ten seconds at most.
    template <class Condition> void runWhile(Condition condition)
    {
        while (condition() && Clock::now() - m_start < 10s)
        {
            std::this_thread::sleep_for(10ms);
            const Clock::time_point now = Clock::now();
            m_kernel.frame(std::chrono::duration<float, std::milli>(now - m_last).count());
            m_last = now;
            m_times.push_back(Ms(now - m_start).count());
        }
    }

    size_t count() const { return m_times.size(); }
    // The time of a frame, 0 for the start before the first one.
    double at(size_t frame) const { return frame == 0 ? 0.0 : m_times[frame - 1]; }
    double startCallMs() const { return m_startCallMs; }

private:
    SoundTestKernel& m_kernel;
    Clock::time_point m_start;
    Clock::time_point m_last;
    double m_startCallMs = 0.0;
    std::vector<double> m_times;
};

// The frame `frame` (counted from 1) is the first whose steps since the frame `from` reach the length:
// at the length or past it, less at most what the starting call took (the source's clock started inside
// it) and float rounding; the frame before it short of the length.
::testing::AssertionResult firstFrameReaching(const Frames& frames, size_t from, size_t frame,
                                              double lengthMs)
{
    if (frame == 0 || frame <= from || frame > frames.count())
    {
        return ::testing::AssertionFailure()
               << "no frame " << frame << " after frame " << from << " of " << frames.count();
    }
    const double reached = frames.at(frame) - frames.at(from);
    const double before = frames.at(frame - 1) - frames.at(from);
    if (reached >= lengthMs - frames.startCallMs() - 0.1 && before < lengthMs + 0.1)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "frame " << frame << " at " << reached << " ms, the one before at " << before << " ms, for "
           << lengthMs << " ms (start call " << frames.startCallMs() << " ms)";
}

class CountingListener final : public SoundNodeListenerInterface
{
public:
    void onSoundPause() override { ++pauses; }
    void onSoundStop() override { ++stops; }
    int pauses = 0;
    int stops = 0;
};

class SilentSoundServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            runCommand("sox -n -r 44100 -c 2 '" + m_dir.str() + "/tone.ogg' synth 0.3 sine 440 2>/dev/null"),
            0);
        m_dir.write("broken.ogg", "OggS but not really an Ogg Vorbis file");
        ASSERT_TRUE(createSilentSoundSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_system->initialize());
        ASSERT_TRUE(m_kernel.createSoundService(m_system, true)) << m_kernel.logger().text();
        ASSERT_TRUE(m_kernel.mount("pak", m_dir.path()));
        m_kernel.logger().clear();
    }

    void TearDown() override
    {
        m_kernel.destroySoundService();
        for (SoundBufferInterface* buffer : m_buffers)
        {
            buffer->destroy();
        }
        m_system->finalize();
        destroySilentSoundSystem(m_system);
    }

    SoundBufferInterface* load(const char* file, const char* codec, bool streamable)
    {
        SoundBufferInterface* buffer = m_kernel.sound()->createSoundBufferFromFile(
            m_kernel.str("pak"), m_kernel.str(file), m_kernel.str(codec), streamable);
        if (buffer != nullptr)
        {
            m_buffers.push_back(buffer);
        }
        return buffer;
    }

    TempDir m_dir;
    SoundSystemInterface* m_system = nullptr;
    SoundTestKernel m_kernel;
    std::vector<SoundBufferInterface*> m_buffers;
};

TEST_F(SilentSoundServiceTest, FileSoundEndsOnTimeAndPlaysAgain)
{
    SoundServiceInterface* sound = m_kernel.sound();
    EXPECT_TRUE(sound->isSilent());
    for (bool streamable : {false, true})
    {
        SoundBufferInterface* buffer = load("tone.ogg", "oggSound", streamable);
        ASSERT_NE(buffer, nullptr) << m_kernel.logger().text();
        uint32_t id = sound->createSoundSource(true, buffer, ESST_SOUND, streamable);
        ASSERT_NE(id, 0u);
        EXPECT_NEAR(sound->getLengthMs(id), 300.f, 0.5f);
        CountingListener listener;
        sound->setSourceListener(id, &listener);

        for (int round = 0; round != 2; ++round)
        {
            Frames frames(m_kernel);
            ASSERT_TRUE(frames.start([&] { return sound->play(id); }));
            frames.runWhile([&] { return listener.stops == round; });
            EXPECT_EQ(listener.stops, round + 1) << "streamable " << streamable;
            EXPECT_TRUE(firstFrameReaching(frames, 0, frames.count(), 300.0)) << "streamable " << streamable;
        }
        sound->releaseSoundSource(id);
    }
    EXPECT_EQ(m_kernel.logger().text(), "");
}

TEST_F(SilentSoundServiceTest, PausedSoundStoppedAndPlayedAgainRunsItsWholeLength)
{
    SoundServiceInterface* sound = m_kernel.sound();
    SoundBufferInterface* buffer = load("tone.ogg", "oggSound", false);
    ASSERT_NE(buffer, nullptr) << m_kernel.logger().text();
    uint32_t id = sound->createSoundSource(true, buffer, ESST_SOUND, false);
    CountingListener listener;
    sound->setSourceListener(id, &listener);

    Frames frames(m_kernel);
    ASSERT_TRUE(frames.start([&] { return sound->play(id); }));
    frames.runWhile([&] { return listener.stops == 0 && frames.at(frames.count()) < 150.0; });
    ASSERT_TRUE(sound->pause(id));
    m_kernel.frame(0.f);
    ASSERT_TRUE(sound->stop(id));
    m_kernel.frame(0.f);
    ASSERT_EQ(listener.stops, 1);
    listener.stops = 0;
    EXPECT_FLOAT_EQ(sound->getPosMs(id), 0.f);

    ASSERT_TRUE(frames.start([&] { return sound->play(id); }));
    frames.runWhile([&] { return listener.stops == 0; });
    EXPECT_EQ(listener.stops, 1);
    // From the beginning again: not only what was left when it paused.
    EXPECT_TRUE(firstFrameReaching(frames, 0, frames.count(), 300.0));
    EXPECT_EQ(m_kernel.logger().text(), "");
}

TEST_F(SilentSoundServiceTest, BuffersThatCannotBeMadeAreLoggedAndNull)
{
    struct Case
    {
        const char* file;
        const char* codec;
        const char* line;
    };
    const Case cases[] = {
        {"missing.ogg", "oggSound",
         "SoundEngine::createSoundBufferFromFile: Can't open sound file pak:missing.ogg"},
        {"tone.ogg", "noSuchSound",
         "SoundEngine::createSoundBufferFromFile: Can't create sound decoder for file pak:tone.ogg"},
        {"broken.ogg", "oggSound",
         "SoundEngine::createSoundBufferFromFile: Can't create sound decoder for file pak:broken.ogg"},
    };
    for (const Case& c : cases)
    {
        m_kernel.logger().clear();
        EXPECT_EQ(load(c.file, c.codec, true), nullptr) << c.file;
        EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
    }
}
TEST_F(SilentSoundServiceTest, AmplifierPlaysAPlaylistThroughByTheClock)
{
    PlaylistResources resources(m_kernel.kernel());
    ASSERT_NE(resources.playlist("Music", "pak", {"tone.ogg", "tone.ogg"}, false), nullptr);
    AmplifierServiceInterface* amplifier = nullptr;
    ASSERT_TRUE(createAmplifierService(&amplifier));
    amplifier->setServiceProvider(m_kernel.provider());
    SoundServiceInterface* sound = m_kernel.sound();

    Frames frames(m_kernel);
    frames.start(
        [&]
        {
            amplifier->playPlaylist(m_kernel.str("Music"));
            return true;
        });
    EXPECT_TRUE(sound->validSoundSource(1));
    // Each track is one source: the first ends after 300 ms, the second 300 ms later, then nothing.
    size_t secondStarted = 0;
    size_t musicEnded = 0;
    frames.runWhile(
        [&]
        {
            if (secondStarted == 0 && sound->validSoundSource(2))
            {
                secondStarted = frames.count();
            }
            if (secondStarted != 0 && !sound->validSoundSource(2))
            {
                musicEnded = frames.count();
            }
            return musicEnded == 0;
        });
    EXPECT_FALSE(sound->validSoundSource(1));
    EXPECT_FALSE(sound->validSoundSource(3));
    EXPECT_TRUE(firstFrameReaching(frames, 0, secondStarted, 300.0));
    EXPECT_TRUE(firstFrameReaching(frames, secondStarted, musicEnded, 300.0));
    destroyAmplifierService(amplifier);
}
} // namespace
} // namespace Ostrel::Tests
