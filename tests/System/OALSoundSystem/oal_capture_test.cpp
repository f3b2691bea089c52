// What the OpenAL sound system really plays, captured through OpenAL Soft's wave back-end. The times
// between calls are waited for and measured on the device's mix clock, the time line of the capture: the
// machine's load stretches sleeps and holds the mixer back, so the real clock does not say what was heard.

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
    void SetUp() override { OALConfig::installWaveCapture(); }
};

::testing::Environment* const s_waveEnvironment = ::testing::AddGlobalTestEnvironment(new WaveEnvironment);

// One buffer's time of a stream: the most a refill queues.
constexpr double StreamBufferMs = 250.0;
// The measures of a capture against times between calls: a gap of silent 5 ms windows is short by up to
// two windows, and the active windows of each stretch of tone may count up to two windows too many.
constexpr double GapSlackMs = 15.0;
constexpr double ActiveSlackMs = 25.0;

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

    // A play that starts from the beginning has played at most what was mixed since it was called
    // (a play from where the source was before would be that far into the sound).
    void expectStartedAtTheBeginning(OALSoundSource* source, const MixMark& play)
    {
        float position = source->getPosMs();
        if (streamed())
        {
            // The decoder's read position: what the play queued from the start.
            EXPECT_LT(position, 2 * StreamBufferMs + 1.0);
        }
        else
        {
            EXPECT_LE(position, mixedMs() - play.before + 1.0);
        }
    }

    // A static source that was started at the position is there or on by what was mixed since.
    static void expectOffsetFrom(ALuint sourceId, double positionMs, const MixMark& play)
    {
        float offset = 0.f;
        alGetSourcef(sourceId, AL_SEC_OFFSET, &offset);
        EXPECT_GE(offset * 1000.0, positionMs - 1.0);
        EXPECT_LE(offset * 1000.0, positionMs + mixedMs() - play.before + 1.0);
    }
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
    // A stream that ran dry stays stopped: the refills queue nothing more.
    const uint64_t passes = refill.passes();
    EXPECT_TRUE(waitFor([&] { return refill.passes() >= passes + 3; }, 10000ms));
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALuint sourceId = source->getSourceId();
    ASSERT_TRUE(waitMixed(play, 150.0));
    MixMark pause = markMix([&] { source->pause(); });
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
        EXPECT_TRUE(inMixSpan(paused, mixBetween(play, pause), 1.0));
    }

    ASSERT_TRUE(waitMixed(pause, 200.0));
    EXPECT_FLOAT_EQ(source->getPosMs(), paused);

    // Resuming plays on the same OpenAL source.
    MixMark resume = markMix([&] { return source->play(); });
    ASSERT_TRUE(resume.ok);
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
    EXPECT_TRUE(inMixSpan(capture.longestGapMs(), mixBetween(pause, resume), GapSlackMs));
    EXPECT_TRUE(inMixSpan(capture.activeSpanMs(), mixBetween(pause, resume) + 500.0,
                          streamed() ? StreamBufferMs : 10.0));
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ASSERT_TRUE(waitMixed(play, 150.0));
    MixMark stop = markMix([&] { source->stop(); });
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    ASSERT_TRUE(waitMixed(stop, 150.0));

    MixMark again = markMix([&] { return source->play(); });
    ASSERT_TRUE(again.ok);
    expectStartedAtTheBeginning(source, again);
    ALuint sourceId = source->getSourceId();
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 150 ms, a pause of 150 ms, then the whole tone again.
    EXPECT_TRUE(inMixSpan(capture.activeMs(), mixBetween(play, stop) + 400.0, ActiveSlackMs));
    EXPECT_TRUE(inMixSpan(capture.longestGapMs(), mixBetween(stop, again), GapSlackMs));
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALuint pausedId = source->getSourceId();
    ASSERT_TRUE(waitMixed(play, 150.0));
    MixMark stop = markMix(
        [&]
        {
            source->pause();
            source->stop();
        });
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(pausedId), AL_FALSE);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    ASSERT_TRUE(waitMixed(stop, 150.0));

    MixMark again = markMix([&] { return source->play(); });
    ASSERT_TRUE(again.ok);
    expectStartedAtTheBeginning(source, again);
    EXPECT_TRUE(waitStopped(source->getSourceId()));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 150 ms, a silence of 150 ms, then the whole tone again (a resume would give 400 ms in all).
    EXPECT_TRUE(inMixSpan(capture.activeMs(), mixBetween(play, stop) + 400.0, ActiveSlackMs));
    EXPECT_TRUE(inMixSpan(capture.longestGapMs(), mixBetween(stop, again), GapSlackMs));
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALuint pausedId = source->getSourceId();
    ASSERT_TRUE(waitMixed(play, 100.0));
    MixMark pause = markMix([&] { source->pause(); });
    ASSERT_TRUE(source->setPosMs(400.f));
    EXPECT_FLOAT_EQ(source->getPosMs(), 400.f);
    // The paused OpenAL source still stands where it paused: it goes, the next play starts afresh.
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(pausedId), AL_FALSE);

    MixMark again = markMix([&] { return source->play(); });
    ASSERT_TRUE(again.ok);
    ALuint sourceId = source->getSourceId();
    if (streamed())
    {
        EXPECT_EQ(decoder->seekCalls(), 2u);
    }
    else
    {
        expectOffsetFrom(sourceId, 400.0, again);
    }
    EXPECT_GE(source->getPosMs(), 399.f);
    EXPECT_TRUE(waitStopped(sourceId));
    std::this_thread::sleep_for(30ms);
    refill.stop();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();

    Capture capture = finishCapture();
    // 100 ms before the pause and the last 200 ms after it (a resume would give the whole 600 ms).
    EXPECT_TRUE(inMixSpan(capture.activeMs(), mixBetween(play, pause) + 200.0, ActiveSlackMs));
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALuint sourceId = source->getSourceId();
    if (streamed())
    {
        EXPECT_EQ(decoder->seekCalls(), 1u);
    }
    else
    {
        expectOffsetFrom(sourceId, 300.0, play);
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

    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALint looping = 0;
    alGetSourcei(source->getSourceId(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    ASSERT_TRUE(waitMixed(play, 650.0));
    EXPECT_EQ(sourceState(source->getSourceId()), AL_PLAYING);
    MixMark stop = markMix([&] { source->stop(); });

    shutdown();
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    EXPECT_TRUE(inMixSpan(capture.activeSpanMs(), mixBetween(play, stop), 10.0));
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

    // Full volume, then half, then below zero: three tones one after the other, 100 ms apart.
    const float volumes[] = {1.f, 0.5f, -0.5f};
    std::vector<MixMark> plays;
    for (float volume : volumes)
    {
        source->setVolume(volume);
        EXPECT_FLOAT_EQ(source->getVolume(), volume);
        plays.push_back(markMix([&] { return source->play(); }));
        ASSERT_TRUE(plays.back().ok);
        float gain = -1.f;
        alGetSourcef(source->getSourceId(), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, volume > 0.f ? volume : 0.f);
        EXPECT_TRUE(waitStopped(source->getSourceId()));
        MixMark stop = markMix([&] { source->stop(); });
        ASSERT_TRUE(waitMixed(stop, 100.0));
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
    EXPECT_TRUE(inMixSpan(capture.activeSpanMs(), mixBetween(plays[0], plays[1]) + 200.0, 10.0));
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
