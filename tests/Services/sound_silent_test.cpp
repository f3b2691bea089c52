// Sounds from files through the file, codec and sound systems: the silent sound system keeps time by the
// clock, so sources made from real Ogg Vorbis files end on time without any output, and the music
// amplifier goes through a playlist on it.

#include "Services/Music/AmplifierServiceInterface.h"
#include "SoundTestKernel.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "TestPlaylists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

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
            ASSERT_TRUE(sound->play(id));
            auto start = std::chrono::steady_clock::now();
            auto last = start;
            while (listener.stops == round && std::chrono::steady_clock::now() - start < 2s)
            {
                std::this_thread::sleep_for(10ms);
                auto now = std::chrono::steady_clock::now();
                m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
                last = now;
            }
            const double elapsed = std::chrono::duration<double, std::milli>(last - start).count();
            EXPECT_EQ(listener.stops, round + 1) << "streamable " << streamable;
            // It ends in the first frame whose time steps reach its length.
            EXPECT_GE(elapsed, 299.9) << "streamable " << streamable;
            EXPECT_LT(elapsed, 550.0) << "streamable " << streamable;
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

    auto last = std::chrono::steady_clock::now();
    auto frames = [&](std::chrono::milliseconds span)
    {
        auto start = std::chrono::steady_clock::now();
        while (listener.stops == 0 && std::chrono::steady_clock::now() - start < span)
        {
            std::this_thread::sleep_for(10ms);
            auto now = std::chrono::steady_clock::now();
            m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
            last = now;
        }
    };
    ASSERT_TRUE(sound->play(id));
    frames(150ms);
    ASSERT_TRUE(sound->pause(id));
    m_kernel.frame(0.f);
    ASSERT_TRUE(sound->stop(id));
    m_kernel.frame(0.f);
    ASSERT_EQ(listener.stops, 1);
    listener.stops = 0;
    EXPECT_FLOAT_EQ(sound->getPosMs(id), 0.f);

    ASSERT_TRUE(sound->play(id));
    auto start = std::chrono::steady_clock::now();
    last = start;
    frames(2s);
    const double elapsed = std::chrono::duration<double, std::milli>(last - start).count();
    EXPECT_EQ(listener.stops, 1);
    // From the beginning again: not only what was left when it paused.
    EXPECT_GE(elapsed, 299.9);
    EXPECT_LT(elapsed, 550.0);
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

    amplifier->playPlaylist(m_kernel.str("Music"));
    EXPECT_TRUE(sound->validSoundSource(1));
    // Each track is one source: the first ends after 300 ms, the second 300 ms later, then nothing.
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    double secondStarted = 0.0;
    double musicEnded = 0.0;
    while (musicEnded == 0.0 && std::chrono::steady_clock::now() - start < 3s)
    {
        std::this_thread::sleep_for(10ms);
        auto now = std::chrono::steady_clock::now();
        m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
        last = now;
        const double at = std::chrono::duration<double, std::milli>(now - start).count();
        if (secondStarted == 0.0 && sound->validSoundSource(2))
        {
            secondStarted = at;
        }
        if (secondStarted != 0.0 && !sound->validSoundSource(2))
        {
            musicEnded = at;
        }
    }
    EXPECT_FALSE(sound->validSoundSource(1));
    EXPECT_FALSE(sound->validSoundSource(3));
    EXPECT_GE(secondStarted, 299.9);
    EXPECT_LT(secondStarted, 550.0);
    EXPECT_GE(musicEnded, 599.9);
    EXPECT_LT(musicEnded, 1100.0);
    destroyAmplifierService(amplifier);
}
} // namespace
} // namespace Ostrel::Tests
