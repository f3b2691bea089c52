// Streamed Ogg Vorbis files played on the real OpenAL sound system, captured through OpenAL Soft's wave
// back-end: by the sound service, the tone and its length come out as the file holds them and every
// refill runs on the streaming job's thread; by the music amplifier, a playlist's tracks follow each
// other. The times between calls are waited for and measured on the device's mix clock, the time line
// of the capture, which a loaded machine moves away from the real clock.

#include "Codecs/CodecFactory.h"
#include "Codecs/SoundDecoder.h"
#include "Services/Music/AmplifierServiceInterface.h"
#include "SoundTestKernel.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/OALSoundSystem/OALTestSupport.h"
#include "TestPlaylists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WaveEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { OALConfig::installWaveCapture(); }
};

::testing::Environment* const s_waveEnvironment = ::testing::AddGlobalTestEnvironment(new WaveEnvironment);

// One buffer's time of an OpenAL stream: the most a refill queues.
constexpr double StreamBufferMs = 250.0;

// Where the decoding of the watched decoders ran.
struct DecodeThreads
{
    std::thread::id main = std::this_thread::get_id();
    // Set by the test around the calls that may start a stream on the main thread.
    std::atomic<bool> mainAllowed{false};
    std::atomic<int> onJob{0};
    std::atomic<int> stray{0};
};

DecodeThreads s_threads;

// The real Ogg Vorbis decoder of the codec service, watched: each decode notes the thread it runs on.
class WatchedOggDecoder final : public SoundDecoder
{
public:
    size_t decode(void* buffer, size_t bufferSize) override
    {
        if (std::this_thread::get_id() != s_threads.main)
        {
            s_threads.onJob.fetch_add(1);
        }
        else if (!s_threads.mainAllowed.load())
        {
            s_threads.stray.fetch_add(1);
        }
        return m_ogg->decode(buffer, bufferSize);
    }
    bool seek(float timing) override { return m_ogg->seek(timing); }
    float tell() const override { return m_ogg->tell(); }

protected:
    bool _initialize() override
    {
        CodecServiceInterface* codecs = getService<CodecServiceInterface>(m_serviceProvider);
        m_ogg = createDecoderT<SoundDecoderInterface>(
            codecs, Helper::stringizeString(m_serviceProvider, "oggSound"), m_stream);
        if (m_ogg == nullptr)
        {
            return false;
        }
        m_dataInfo = *m_ogg->getCodecDataInfo();
        return true;
    }

private:
    SoundDecoderInterfacePtr m_ogg;
};

class StopListener final : public SoundNodeListenerInterface
{
public:
    void onSoundPause() override {}
    void onSoundStop() override { ++stops; }
    int stops = 0;
};

class SoundServiceCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 '" + m_dir.str() +
                             "/tone.ogg' synth 1.5 sine 440 vol 0.5 2>/dev/null"),
                  0);
        ASSERT_TRUE(createOALSoundSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_system->initialize()) << m_kernel.logger().text();
        ASSERT_TRUE(m_kernel.createSoundService(m_system)) << m_kernel.logger().text();
        ASSERT_TRUE(m_kernel.mount("pak", m_dir.path()));
        m_watched = new DecoderFactory<WatchedOggDecoder>(m_kernel.provider(), m_kernel.str("watchedSound"));
        m_kernel.codecs()->registerDecoder(m_watched->getName(), m_watched);
        m_kernel.logger().clear();
    }

    void TearDown() override
    {
        if (m_system != nullptr)
        {
            finish();
        }
    }

    // Ends the service, the buffer and the device: closing it finishes the capture file.
    void finish()
    {
        m_kernel.destroySoundService();
        if (m_buffer != nullptr)
        {
            m_buffer->destroy();
            m_buffer = nullptr;
        }
        m_kernel.codecs()->unregisterDecoder(m_watched->getName());
        m_watched->destroy();
        m_system->finalize();
        destroyOALSoundSystem(m_system);
        m_system = nullptr;
    }

    // Frames at the pace of a game while the condition holds, ten seconds at most; each is stepped by
    // the real time since the frame before, at `last`.
    template <class Condition> void framesWhile(Clock::time_point& last, Condition condition)
    {
        const Clock::time_point end = Clock::now() + 10s;
        while (condition() && Clock::now() < end)
        {
            std::this_thread::sleep_for(10ms);
            const Clock::time_point now = Clock::now();
            m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
            last = now;
        }
    }

    // Frames until the device mixed the time since the mark's call, or the sound stopped.
    void framesUntilMixed(Clock::time_point& last, const StopListener& listener, const MixMark& since,
                          double ms)
    {
        framesWhile(last, [&] { return listener.stops == 0 && mixedMs() - since.after < ms; });
        EXPECT_GE(mixedMs() - since.after, ms);
    }

    void framesUntilStopped(Clock::time_point& last, const StopListener& listener)
    {
        framesWhile(last, [&] { return listener.stops == 0; });
    }

    TempDir m_dir;
    SoundSystemInterface* m_system = nullptr;
    SoundTestKernel m_kernel;
    DecoderFactoryInterface* m_watched = nullptr;
    SoundBufferInterface* m_buffer = nullptr;
};

TEST_F(SoundServiceCaptureTest, StreamedFilePlaysToItsEndThroughTheJob)
{
    SoundServiceInterface* sound = m_kernel.sound();
    m_buffer = sound->createSoundBufferFromFile(m_kernel.str("pak"), m_kernel.str("tone.ogg"),
                                                m_kernel.str("watchedSound"), true);
    ASSERT_NE(m_buffer, nullptr) << m_kernel.logger().text();
    uint32_t id = sound->createSoundSource(true, m_buffer, ESST_MUSIC, true);
    ASSERT_NE(id, 0u);
    StopListener listener;
    sound->setSourceListener(id, &listener);
    sound->onTurnSound(true);
    sound->onTurnStream(true);
    EXPECT_NEAR(sound->getLengthMs(id), 1500.f, 1.f);

    s_threads.mainAllowed = true;
    ASSERT_TRUE(sound->play(id));
    s_threads.mainAllowed = false;

    auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (listener.stops == 0 && std::chrono::steady_clock::now() - start < 5s)
    {
        std::this_thread::sleep_for(10ms);
        auto now = std::chrono::steady_clock::now();
        m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
        last = now;
    }
    EXPECT_EQ(listener.stops, 1);
    EXPECT_FALSE(m_kernel.logger().contains("OAL Error")) << m_kernel.logger().text();
    EXPECT_GT(s_threads.onJob.load(), 3) << "the stream was refilled by the job";
    EXPECT_EQ(s_threads.stray.load(), 0) << "no refill on the main thread";

    finish();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
    EXPECT_NEAR(capture.activeSpanMs(), 1500.0, StreamBufferMs);
    EXPECT_LT(capture.longestGapMs(), 10.0) << "the stream never ran dry while playing";
}

TEST_F(SoundServiceCaptureTest, PositionSetOnAPlayingStreamIsHeardAtOnce)
{
    // One second of 440 Hz, then one second of 880 Hz.
    ASSERT_EQ(runCommand("cd '" + m_dir.str() +
                         "' && sox -n -r 44100 -c 2 low.wav synth 1 sine 440 vol 0.5 2>/dev/null && "
                         "sox -n -r 44100 -c 2 high.wav synth 1 sine 880 vol 0.5 2>/dev/null && "
                         "sox low.wav high.wav two.ogg 2>/dev/null"),
              0);
    SoundServiceInterface* sound = m_kernel.sound();
    m_buffer = sound->createSoundBufferFromFile(m_kernel.str("pak"), m_kernel.str("two.ogg"),
                                                m_kernel.str("oggSound"), true);
    ASSERT_NE(m_buffer, nullptr) << m_kernel.logger().text();
    uint32_t id = sound->createSoundSource(true, m_buffer, ESST_SOUND, true);
    ASSERT_NE(id, 0u);
    StopListener listener;
    sound->setSourceListener(id, &listener);
    sound->onTurnSound(true);
    sound->onTurnStream(true);
    MixMark play = markMix([&] { return sound->play(id); });
    ASSERT_TRUE(play.ok);
    Clock::time_point last = Clock::now();

    framesUntilMixed(last, listener, play, 150.0);
    // Into the 880 Hz half: what follows is the last half second of the file.
    MixMark seek = markMix([&] { return sound->setPosMs(id, 1500.f); });
    ASSERT_TRUE(seek.ok);
    framesUntilStopped(last, listener);
    EXPECT_EQ(listener.stops, 1);
    EXPECT_FALSE(m_kernel.logger().contains("Error")) << m_kernel.logger().text();

    finish();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    size_t first = 0;
    size_t end = 0;
    ASSERT_TRUE(capture.activeSpan(first, end));
    EXPECT_TRUE(inMixSpan(capture.msOf(end - first), mixBetween(play, seek) + 500.0, StreamBufferMs));
    // A stream that resumed where it was would go on with 440 Hz until the service stopped it.
    EXPECT_NEAR(capture.frequencyHz(first + capture.samplesOf(10.0), first + capture.samplesOf(120.0)), 440.0,
                6.0);
    EXPECT_NEAR(capture.frequencyHz(end - capture.samplesOf(400.0), end - capture.samplesOf(20.0)), 880.0,
                6.0);
}

TEST_F(SoundServiceCaptureTest, PausedStreamPlaysOnToItsEnd)
{
    SoundServiceInterface* sound = m_kernel.sound();
    m_buffer = sound->createSoundBufferFromFile(m_kernel.str("pak"), m_kernel.str("tone.ogg"),
                                                m_kernel.str("oggSound"), true);
    ASSERT_NE(m_buffer, nullptr) << m_kernel.logger().text();
    uint32_t id = sound->createSoundSource(true, m_buffer, ESST_SOUND, true);
    ASSERT_NE(id, 0u);
    StopListener listener;
    sound->setSourceListener(id, &listener);
    sound->onTurnSound(true);
    sound->onTurnStream(true);
    MixMark play = markMix([&] { return sound->play(id); });
    ASSERT_TRUE(play.ok);
    Clock::time_point last = Clock::now();

    framesUntilMixed(last, listener, play, 400.0);
    // A stream's pause takes two frames: the first ends its refills, the second pauses its source.
    MixMark pause = markMix(
        [&]
        {
            bool paused = sound->pause(id);
            m_kernel.frame(0.f);
            m_kernel.frame(0.f);
            return paused;
        });
    ASSERT_TRUE(pause.ok);
    framesUntilMixed(last, listener, pause, 300.0);
    // The stream's position is its decoder's, ahead of what was heard by what is queued.
    EXPECT_GT(sound->getPosMs(id), 400.f);
    MixMark resume = markMix([&] { return sound->play(id); });
    ASSERT_TRUE(resume.ok);
    framesUntilStopped(last, listener);
    EXPECT_EQ(listener.stops, 1);
    EXPECT_FALSE(m_kernel.logger().contains("Error")) << m_kernel.logger().text();

    finish();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    // The whole 1.5 s are heard, with the pause in between: the service does not stop the resumed stream
    // by a time left counted from the decoder's position.
    EXPECT_NEAR(capture.activeMs(), 1500.0, 60.0);
    EXPECT_TRUE(inMixSpan(capture.longestGapMs(), mixBetween(pause, resume), 15.0));
}

TEST_F(SoundServiceCaptureTest, AmplifierPlaysThePlaylistsTracksOneAfterTheOther)
{
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 '" + m_dir.str() +
                         "/low.ogg' synth 0.7 sine 440 vol 0.5 2>/dev/null"),
              0);
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 '" + m_dir.str() +
                         "/high.ogg' synth 0.7 sine 880 vol 0.5 2>/dev/null"),
              0);
    PlaylistResources resources(m_kernel.kernel());
    TestPlaylistResource* playlist = resources.playlist("Music", "pak", {"low.ogg", "high.ogg"}, false);
    ASSERT_NE(playlist, nullptr);

    AmplifierServiceInterface* amplifier = nullptr;
    ASSERT_TRUE(createAmplifierService(&amplifier));
    amplifier->setServiceProvider(m_kernel.provider());
    m_kernel.sound()->onTurnSound(true);
    amplifier->playPlaylist(m_kernel.str("Music"));
    EXPECT_EQ(amplifier->getNumTracks(), 2u);

    // Frames until both tracks ended and the music stopped (the amplifier then holds no source).
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (std::chrono::steady_clock::now() - start < 4s &&
           !(std::chrono::steady_clock::now() - start > 1s && !m_kernel.sound()->validSoundSource(2)))
    {
        std::this_thread::sleep_for(10ms);
        auto now = std::chrono::steady_clock::now();
        m_kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
        last = now;
    }
    EXPECT_FALSE(m_kernel.sound()->validSoundSource(2)) << "the second track ended";
    EXPECT_FALSE(m_kernel.sound()->validSoundSource(3)) << "nothing after the last track";
    destroyAmplifierService(amplifier);
    EXPECT_EQ(playlist->countReference(), 0);
    EXPECT_EQ(m_kernel.logger().countContaining("Error"), 0u) << m_kernel.logger().text();

    finish();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    size_t first = 0;
    size_t end = 0;
    ASSERT_TRUE(capture.activeSpan(first, end));
    EXPECT_NEAR(capture.msOf(end - first), 1400.0, 2 * StreamBufferMs);
    const size_t span = end - first;
    EXPECT_NEAR(capture.frequencyHz(first + span / 10, first + span * 4 / 10), 440.0, 4.0);
    EXPECT_NEAR(capture.frequencyHz(end - span * 4 / 10, end - span / 10), 880.0, 6.0);
}
} // namespace
} // namespace Ostrel::Tests
