// What the OpenAL sound system really plays, captured through OpenAL Soft's wave back-end.

#include "OALTestFixture.h"

#include <thread>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

class WaveEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        OALConfig::install("drivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                           "dither = false\noutput-limiter = false\n",
                           true);
    }
};

::testing::Environment* const s_waveEnvironment = ::testing::AddGlobalTestEnvironment(new WaveEnvironment);

// One buffer's time of a stream: the most a refill queues.
constexpr double StreamBufferMs = 250.0;

class OALCaptureTest : public OALSoundSystemFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // Ends the capture (closing the device finishes the file) and reads it back.
    Capture finishCapture()
    {
        shutdown();
        Capture capture;
        EXPECT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
        EXPECT_EQ(capture.frequency, 44100u);
        return capture;
    }

    bool streamed() const { return GetParam(); }
};

std::string kindName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Streamed" : "Static";
}

TEST_P(OALCaptureTest, PlaysToneOfKnownFrequencyAndLength)
{
    ToneSettings tone;
    tone.lengthMs = 500.f;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed());
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->getLengthMs(), 500.f);
    ALuint sourceId = source->getSourceId();
    ASSERT_NE(sourceId, 0u);
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(60ms);
    // A stream that ran dry stays stopped: the refills queue nothing more.
    EXPECT_EQ(sourceState(sourceId), AL_STOPPED);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
    EXPECT_NEAR(capture.activeSpanMs(), 500.0, streamed() ? StreamBufferMs : 20.0);
    EXPECT_LT(capture.longestGapMs(), 10.0);
    // Half of full scale on a stereo output, the same on both sides.
    size_t first = 0;
    size_t last = 0;
    ASSERT_TRUE(capture.activeSpan(first, last));
    EXPECT_NEAR(capture.peak(first, last), 16383, 1700);
}

TEST_P(OALCaptureTest, PauseAndResumeKeepThePosition)
{
    ToneSettings tone;
    tone.lengthMs = 500.f;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed());
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    ALuint sourceId = source->getSourceId();
    std::this_thread::sleep_for(150ms);
    source->pause();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(sourceState(sourceId), AL_PAUSED);
    float paused = source->getPosMs();
    if (streamed())
    {
        // The decoder's read position, ahead of what is heard by what is queued.
        EXPECT_GE(paused, 140.f);
        EXPECT_LE(paused, 150.f + 2 * StreamBufferMs + 40.f);
    }
    else
    {
        EXPECT_NEAR(paused, 150.f, 40.f);
    }

    std::this_thread::sleep_for(200ms);
    EXPECT_FLOAT_EQ(source->getPosMs(), paused);

    // Resuming plays on the same OpenAL source.
    ASSERT_TRUE(source->play());
    EXPECT_EQ(source->getSourceId(), sourceId);
    EXPECT_GE(source->getPosMs(), paused - 1.f);
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
    // The whole tone is heard once, with a silence where it was paused.
    EXPECT_NEAR(capture.activeMs(), 500.0, streamed() ? StreamBufferMs : 30.0);
    EXPECT_NEAR(capture.longestGapMs(), 200.0, 40.0);
    EXPECT_NEAR(capture.activeSpanMs(), 700.0, streamed() ? StreamBufferMs : 50.0);
}

TEST_P(OALCaptureTest, StopThenPlayStartsAgainFromTheBeginning)
{
    ToneSettings tone;
    tone.lengthMs = 400.f;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed());
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    std::this_thread::sleep_for(150ms);
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    std::this_thread::sleep_for(150ms);

    ASSERT_TRUE(source->play());
    EXPECT_LT(source->getPosMs(), streamed() ? 2 * StreamBufferMs + 1.0 : 40.0);
    ALuint sourceId = source->getSourceId();
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 150 ms, a pause of 150 ms, then the whole tone again.
    EXPECT_NEAR(capture.activeMs(), 550.0, 40.0);
    EXPECT_NEAR(capture.longestGapMs(), 150.0, 40.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}

TEST_P(OALCaptureTest, StopOfAPausedSourceStartsTheNextPlayFromTheBeginning)
{
    ToneSettings tone;
    tone.lengthMs = 400.f;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed());
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    ALuint pausedId = source->getSourceId();
    std::this_thread::sleep_for(150ms);
    source->pause();
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(pausedId), AL_FALSE);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    std::this_thread::sleep_for(150ms);

    ASSERT_TRUE(source->play());
    EXPECT_LT(source->getPosMs(), streamed() ? 2 * StreamBufferMs + 1.0 : 40.0);
    EXPECT_TRUE(waitStopped(source->getSourceId()));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 150 ms, a silence of 150 ms, then the whole tone again (a resume would give 400 ms in all).
    EXPECT_NEAR(capture.activeMs(), 550.0, 40.0);
    EXPECT_NEAR(capture.longestGapMs(), 150.0, 40.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}

TEST_P(OALCaptureTest, PositionSetWhilePausedIsWhereTheNextPlayStarts)
{
    ToneSettings tone;
    tone.lengthMs = 600.f;
    intrusive_ptr<ToneDecoder> decoder;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed(), &decoder);
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    ALuint pausedId = source->getSourceId();
    std::this_thread::sleep_for(100ms);
    source->pause();
    ASSERT_TRUE(source->setPosMs(400.f));
    EXPECT_FLOAT_EQ(source->getPosMs(), 400.f);
    // The paused OpenAL source still stands where it paused: it goes, the next play starts afresh.
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(pausedId), AL_FALSE);

    ASSERT_TRUE(source->play());
    ALuint sourceId = source->getSourceId();
    if (streamed())
    {
        EXPECT_EQ(decoder->seekCalls(), 2u);
    }
    else
    {
        float offset = 0.f;
        alGetSourcef(sourceId, AL_SEC_OFFSET, &offset);
        EXPECT_NEAR(offset, 0.4f, 0.05f);
    }
    EXPECT_GE(source->getPosMs(), 399.f);
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 100 ms before the pause and the last 200 ms after it (a resume would give the whole 600 ms).
    EXPECT_NEAR(capture.activeMs(), 300.0, 40.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}

TEST_P(OALCaptureTest, PlayStartsAtTheStoredPosition)
{
    ToneSettings tone;
    tone.lengthMs = 500.f;
    intrusive_ptr<ToneDecoder> decoder;
    SoundBufferInterface* buffer = makeBuffer(tone, streamed(), &decoder);
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    EXPECT_FALSE(source->setPosMs(600.f));
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundSource::setPosMs pos 600.000000 total 500.000000"));
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    ASSERT_TRUE(source->setPosMs(300.f));
    EXPECT_FLOAT_EQ(source->getPosMs(), 300.f);

    RefillThread refill(20ms);
    refill.add(buffer);
    refill.start();

    ASSERT_TRUE(source->play());
    ALuint sourceId = source->getSourceId();
    if (streamed())
    {
        EXPECT_EQ(decoder->seekCalls(), 1u);
    }
    else
    {
        float offset = 0.f;
        alGetSourcef(sourceId, AL_SEC_OFFSET, &offset);
        EXPECT_NEAR(offset, 0.3f, 0.05f);
    }
    EXPECT_GE(source->getPosMs(), 299.f);
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();

    Capture capture = finishCapture();
    EXPECT_NEAR(capture.activeSpanMs(), 200.0, 20.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Buffers, OALCaptureTest, ::testing::Bool(), kindName);

TEST_F(OALSoundSystemFixture, LoopedStaticBufferRepeatsUntilStopped)
{
    ToneSettings tone;
    tone.lengthMs = 200.f;
    SoundBufferInterface* buffer = makeBuffer(tone, false);
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);
    source->setLoop(true);
    EXPECT_TRUE(source->getLoop());

    ASSERT_TRUE(source->play());
    ALint looping = 0;
    alGetSourcei(source->getSourceId(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    std::this_thread::sleep_for(650ms);
    EXPECT_EQ(sourceState(source->getSourceId()), AL_PLAYING);
    source->stop();

    shutdown();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    EXPECT_NEAR(capture.activeSpanMs(), 650.0, 50.0);
    EXPECT_LT(capture.longestGapMs(), 10.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}

TEST_F(OALSoundSystemFixture, VolumeReachesTheMixAndNegativeVolumesAreSilent)
{
    ToneSettings tone;
    tone.lengthMs = 200.f;
    SoundBufferInterface* buffer = makeBuffer(tone, false);
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);

    // Full volume, then half, then below zero: three tones one after the other.
    const float volumes[] = {1.f, 0.5f, -0.5f};
    for (float volume : volumes)
    {
        source->setVolume(volume);
        EXPECT_FLOAT_EQ(source->getVolume(), volume);
        ASSERT_TRUE(source->play());
        float gain = -1.f;
        alGetSourcef(source->getSourceId(), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, volume > 0.f ? volume : 0.f);
        EXPECT_TRUE(waitStopped(source->getSourceId()));
        source->stop();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    shutdown();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    size_t first = 0;
    size_t last = 0;
    ASSERT_TRUE(capture.activeSpan(first, last));
    size_t toneSamples = capture.samplesOf(200.0);
    int loud = capture.peak(first, first + toneSamples);
    int half = capture.peak(first + toneSamples + capture.samplesOf(40.0), last + 1);
    EXPECT_NEAR(static_cast<double>(half) / loud, 0.5, 0.05);
    // Nothing after the second tone: the negative volume played silent.
    EXPECT_NEAR(capture.activeSpanMs(), 200.0 + capture.msOf(capture.samplesOf(200.0)) + 100.0, 60.0);
}

TEST_F(OALSoundSystemFixture, MonoStaticBufferPlays)
{
    ToneSettings tone;
    tone.channels = 1;
    tone.lengthMs = 300.f;
    SoundBufferInterface* buffer = makeBuffer(tone, false);
    ASSERT_NE(buffer, nullptr);
    OALSoundBuffer* oalBuffer = static_cast<OALSoundBuffer*>(buffer);
    EXPECT_EQ(oalBuffer->getFormat(), AL_FORMAT_MONO16);
    ALint channels = 0;
    alGetBufferi(oalBuffer->getBufferId(), AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 1);

    OALSoundSource* source = makeSource(buffer);
    ASSERT_TRUE(source->play());
    EXPECT_TRUE(waitStopped(source->getSourceId()));
    std::this_thread::sleep_for(30ms);

    shutdown();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    EXPECT_NEAR(capture.activeSpanMs(), 300.0, 20.0);
    EXPECT_NEAR(capture.toneHz(), 440.0, 3.0);
}
} // namespace
} // namespace Ostrel::Tests
