// Sources, buffers and their failures on a real OpenAL Soft device (the wave back-end of this
// executable's configuration).

#include "OALTestFixture.h"

#include <algorithm>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

// This test builds the system by hand in the order create, set provider, initialize, so it can
// check the first lines logged during the start. A null out pointer must make the create call
// return false.
TEST(OALSoundSystemStart, InitializeOpensTheDeviceAndLogsTheDriver)
{
    EXPECT_FALSE(createOALSoundSystem(nullptr));

    TestKernel kernel;
    SoundSystemInterface* system = nullptr;
    ASSERT_TRUE(createOALSoundSystem(&system));
    system->setServiceProvider(kernel.provider());
    EXPECT_EQ(system->getServiceProvider(), kernel.provider());
    ASSERT_TRUE(system->initialize());

    std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "Starting OpenAL Sound System...\n");
    EXPECT_EQ(lines.front().level, LM_INFO);
    EXPECT_TRUE(kernel.logger().contains("OpenAL device specifier ["));
    EXPECT_TRUE(kernel.logger().contains("OpenAL driver properties"));
    EXPECT_TRUE(kernel.logger().contains("Version: "));
    EXPECT_TRUE(kernel.logger().contains("OpenAL Soft"));
    EXPECT_TRUE(kernel.logger().contains("Device Specifier: "));
    EXPECT_FALSE(kernel.logger().contains("OAL Error"));
    EXPECT_FALSE(kernel.logger().contains("Failed"));

    // OpenAL gives the orientation as six floats, the forward vector and then the up vector. Index
    // 2 is forward z and index 4 is up y, so the listener looks along +Z with Y up, while OpenAL's
    // own default looks along -Z. The array starts at zero, so a query that wrote nothing would
    // fail both checks.
    float orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(orientation[2], 1.f);
    EXPECT_FLOAT_EQ(orientation[4], 1.f);

    system->onTurnSound(false);
    system->finalize();
    // A second finalize finds no device and does nothing.
    system->finalize();
    destroyOALSoundSystem(system);
}

using OALSourceTest = OALSoundSystemFixture;

TEST_F(OALSourceTest, PlayTwiceKeepsOneOpenALSource)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    ASSERT_NE(buffer, nullptr);
    OALSoundSource* source = makeSource(buffer);
    EXPECT_EQ(source->getSoundBuffer(), buffer);

    ASSERT_TRUE(source->play());
    // The id is copied here because stop resets getSourceId to 0, and alIsSource below needs the
    // old name.
    ALuint sourceId = source->getSourceId();
    ASSERT_NE(sourceId, 0u);
    // Play on a source that is already playing succeeds without generating anything. The id must
    // stay the same, since the object reports one id and a replaced OpenAL source could no longer
    // be reached through it.
    EXPECT_TRUE(source->play());
    EXPECT_EQ(source->getSourceId(), sourceId);

    source->stop();
    EXPECT_EQ(source->getSourceId(), 0u);
    // Every stop deletes the OpenAL source of its start.
    EXPECT_EQ(alIsSource(sourceId), AL_FALSE);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, StopOnAPausedSourceDeletesItsOpenALSource)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    OALSoundSource* source = makeSource(buffer);
    // Play and pause are both wrapped in markMix, so the paused position is compared with what the
    // device mixed between the two calls and not with time slept on a loaded machine.
    MixMark play = markMix([&] { return source->play(); });
    ASSERT_TRUE(play.ok);
    ALuint sourceId = source->getSourceId();
    ASSERT_TRUE(waitMixed(play, 100.0));
    MixMark pause = markMix([&] { source->pause(); });
    // Where it paused: what the device mixed of it.
    EXPECT_TRUE(inMixSpan(source->getPosMs(), mixBetween(play, pause), 1.0));

    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(sourceId), AL_FALSE);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    // The next play starts from the beginning on a new OpenAL source.
    ASSERT_TRUE(source->play());
    // The new id is only checked for being non-zero. OpenAL may hand out a deleted name again, so
    // comparing it with sourceId would prove nothing.
    EXPECT_NE(source->getSourceId(), 0u);
    EXPECT_EQ(sourceState(source->getSourceId()), AL_PLAYING);
    // The pause came after about 100 ms of sound, so a source that resumed there would read well
    // above 40 ms. A lower value shows a restart.
    EXPECT_LT(source->getPosMs(), 40.f);
    source->stop();
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, PropertiesReachTheOpenALSource)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    SoundBufferInterface* stream = makeBuffer(ToneSettings{}, true);
    ASSERT_NE(stream, nullptr);

    struct Case
    {
        bool headMode;
        SoundBufferInterface* buffer;
        bool loop;
    };
    // The cases cover a head source on a static buffer without loop, a world source on a static
    // buffer with loop, and a world source on a stream with loop. The last two differ only in the
    // buffer, which isolates how streaming treats the loop flag.
    const Case cases[] = {{true, buffer, false}, {false, buffer, true}, {false, stream, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "head " << c.headMode << " streamed " << (c.buffer == stream));
        OALSoundSource* source = makeSource(c.buffer, c.headMode);
        source->setPosition(gx::vec3f(1.f, 2.f, 3.f));
        source->setVolume(0.75f);
        source->setLoop(c.loop);
        ASSERT_TRUE(source->play());
        ALuint sourceId = source->getSourceId();

        // The query results start at values that no check expects, such as -1, because a failed
        // alGetSource call leaves its output untouched and must not pass by accident.
        ALint relative = -1;
        alGetSourcei(sourceId, AL_SOURCE_RELATIVE, &relative);
        // In head mode the position is relative to the listener and the rolloff is 0, so distance
        // does not weaken the sound. Otherwise the position is in world space with a rolloff of 1.
        EXPECT_EQ(relative, c.headMode ? AL_TRUE : AL_FALSE);
        float rolloff = -1.f;
        alGetSourcef(sourceId, AL_ROLLOFF_FACTOR, &rolloff);
        EXPECT_FLOAT_EQ(rolloff, c.headMode ? 0.f : 1.f);
        float gain = 0.f;
        alGetSourcef(sourceId, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.75f);
        float position[3] = {};
        alGetSourcefv(sourceId, AL_POSITION, position);
        EXPECT_FLOAT_EQ(position[0], 1.f);
        EXPECT_FLOAT_EQ(position[2], 3.f);
        // With AL_LOOPING set, OpenAL would repeat the queued buffers and never report them as
        // processed, so a stream could not be refilled. The third case asks for a loop on a stream
        // and must still read AL_FALSE here.
        ALint looping = -1;
        alGetSourcei(sourceId, AL_LOOPING, &looping);
        // A stream never loops by itself.
        EXPECT_EQ(looping, c.loop && c.buffer == buffer ? AL_TRUE : AL_FALSE);

        // Changes while playing go straight to the OpenAL source.
        source->setPosition(gx::vec3f(-4.f, 5.f, 0.f));
        alGetSourcefv(sourceId, AL_POSITION, position);
        EXPECT_FLOAT_EQ(position[0], -4.f);
        EXPECT_FLOAT_EQ(position[1], 5.f);
        source->setVolume(0.25f);
        alGetSourcef(sourceId, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.25f);
        // A negative volume is clamped only on its way to OpenAL: -2 becomes a gain of 0, while
        // getVolume still returns -2. OpenAL rejects a negative AL_GAIN with an error, which the
        // count at the end of the test would show.
        source->setVolume(-2.f);
        alGetSourcef(sourceId, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.f);
        EXPECT_FLOAT_EQ(source->getVolume(), -2.f);
        EXPECT_FLOAT_EQ(source->getPosition().x, -4.f);
        source->stop();
    }
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, MonoDecoderIsRefusedAsAStream)
{
    ToneSettings mono;
    mono.channels = 1;
    EXPECT_EQ(makeBuffer(mono, true), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundBufferStream::load invalid channels 1 mast be 2"));
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundSystem: Failed to create sound buffer from stream"));
    // The refused stream went back to its pool with its decoder.
    EXPECT_EQ(m_decoders.countLive(), 0u);

    // The same mono tone is accepted when decoded whole, so the two-channel rule belongs to
    // streams alone. The cast to OALSoundBuffer is valid because the buffer was made with streamed
    // set to false.
    SoundBufferInterface* buffer = makeBuffer(mono, false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<OALSoundBuffer*>(buffer)->getFormat(), AL_FORMAT_MONO16);
}

TEST_F(OALSourceTest, SourceWithoutBuffer)
{
    OALSoundSource* source = makeSource(nullptr);
    // Play must fail before any OpenAL source exists, so the id stays 0. The pause and stop
    // further down then run on a source that never started and must leave it unchanged.
    EXPECT_FALSE(source->play());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    EXPECT_FLOAT_EQ(source->getLengthMs(), 0.f);
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundSource::getLengthMs invalid sound buffer"));
    source->pause();
    source->stop();
    EXPECT_EQ(source->getSoundBuffer(), nullptr);
}

TEST_F(OALSourceTest, StreamWhoseDecoderCannotSeekDoesNotStart)
{
    ToneSettings failing;
    failing.failSeek = true;
    SoundBufferInterface* stream = makeBuffer(failing, true);
    ASSERT_NE(stream, nullptr);
    OALSoundSource* source = makeSource(stream);
    // On an idle source setPosMs just stores the position and returns true, even though this
    // decoder cannot seek. The seek happens in play, which is where the failure appears, with the
    // stored 100 in its message.
    ASSERT_TRUE(source->setPosMs(100.f));

    EXPECT_FALSE(source->play());
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundBufferStream::play invalid seek '100.000000'"));
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, StreamWhoseUploadFailsDoesNotStart)
{
    ToneSettings broken;
    broken.announcedFrequency = 0xFFFFFFFFu; // a negative rate to OpenAL, which refuses the data
    // Making the stream succeeds because its data reaches OpenAL only at play. Read as a signed
    // 32-bit rate, 0xFFFFFFFF is -1, so the first upload fails and play returns false.
    SoundBufferInterface* stream = makeBuffer(broken, true);
    ASSERT_NE(stream, nullptr);
    OALSoundSource* source = makeSource(stream);
    EXPECT_FALSE(source->play());
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundBufferStream::bufferData invalid upload buffer"));
    EXPECT_TRUE(m_kernel.logger().contains("OAL Error: (OALSoundBufferStream.cpp"));
    EXPECT_EQ(source->getSourceId(), 0u);

    // A whole-decoded buffer with data OpenAL refuses is not made at all.
    m_kernel.logger().clear();
    // Here the upload is part of making the buffer, so the same bad rate gives a null buffer
    // instead of a failed play. The log was cleared first, so the message below can only come from
    // this call.
    EXPECT_EQ(makeBuffer(broken, false), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundSystem: Failed to create sound buffer from stream"));
}

TEST_F(OALSourceTest, DecoderWithoutDataGivesSilence)
{
    ToneSettings empty;
    empty.failDecode = true;
    for (bool streamed : {false, true})
    {
        SCOPED_TRACE(streamed ? "streamed" : "static");
        SoundBufferInterface* buffer = makeBuffer(empty, streamed);
        ASSERT_NE(buffer, nullptr);
        OALSoundSource* source = makeSource(buffer);
        EXPECT_TRUE(source->play());
        EXPECT_TRUE(waitStopped(source->getSourceId(), 1000ms));
        // An update after the sound ran out must not start the source again. Its id is still valid
        // at this point, because the OpenAL source is given back by stop and not by reaching the
        // end.
        buffer->update();
        EXPECT_EQ(sourceState(source->getSourceId()), AL_STOPPED);
        source->stop();
    }
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, StaticLoadDecodesUntilTheDecoderEnds)
{
    // The announced size is only a hint, and the load must go by what the decoder delivers. An
    // announced 0xFFFFFFF0 lies far above the 67108864-byte cap, yet the sound must load. With
    // pieces of at most 1000 bytes, 44100 bytes take 44 full pieces and a last one of 100.
    struct Case
    {
        const char* name;
        uint32_t announcedSize;
        size_t maxChunk;
    };
    // 250 ms of stereo 16-bit sound is 44100 bytes, whatever the decoder announced.
    const Case cases[] = {{"true size", 0, 0},
                          {"announced too small", 4, 0},
                          {"announced far too large", 0xFFFFFFF0u, 0},
                          {"delivered in small pieces", 0, 1000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ToneSettings tone;
        tone.lengthMs = 250.f;
        tone.announcedSize = c.announcedSize;
        tone.maxChunk = c.maxChunk;
        intrusive_ptr<ToneDecoder> decoder;
        SoundBufferInterface* buffer = makeBuffer(tone, false, &decoder);
        ASSERT_NE(buffer, nullptr);
        ALint size = 0;
        alGetBufferi(static_cast<OALSoundBuffer*>(buffer)->getBufferId(), AL_SIZE, &size);
        EXPECT_EQ(size, 44100);
        // Equal counts on both sides show that no decoded byte was dropped before the upload.
        EXPECT_EQ(decoder->decodedBytes(), 44100u);
        // The whole-decoded buffer keeps no reference to its decoder.
        EXPECT_EQ(decoder->getReference(), 1);
    }
}

TEST_F(OALSourceTest, StaticLoadRefusesASoundBeyondTheCap)
{
    // At 44100 frames a second and 4 bytes a frame, 420 s make 74088000 bytes, above the cap of
    // 67108864. The limit lies at about 380 s of such sound.
    ToneSettings tone;
    // Seven minutes of stereo 16-bit sound, beyond what a whole-decoded buffer takes.
    tone.lengthMs = 420000.f;
    tone.toneHz = 100.0;
    EXPECT_EQ(makeBuffer(tone, false), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundBuffer::load decoded sound exceeds 67108864 bytes"));
    EXPECT_TRUE(m_kernel.logger().contains("OALSoundSystem: Failed to create sound buffer from stream"));
}

TEST_F(OALSourceTest, PositionOfAStreamIsTheDecoderPosition)
{
    ToneSettings tone;
    // The tone must outlast the seek and the prefill: 1000 ms plus two refills of 250 ms end at
    // 1500, before the decoder runs out at 2000.
    tone.lengthMs = 2000.f;
    intrusive_ptr<ToneDecoder> decoder;
    SoundBufferInterface* stream = makeBuffer(tone, true, &decoder);
    ASSERT_NE(stream, nullptr);
    OALSoundSource* source = makeSource(stream);
    ASSERT_TRUE(source->setPosMs(1000.f));
    // The position runs ahead of what is heard by the sound still queued. The test calls no update
    // between play and the read, so the value can be compared exactly.
    ASSERT_TRUE(source->play());
    // Two refills of a quarter second each were queued after the seek.
    EXPECT_FLOAT_EQ(source->getPosMs(), 1500.f);
    EXPECT_EQ(static_cast<OALSoundBufferStream*>(stream)->countQueuedBuffers(), 2);
    source->stop();
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
}

TEST_F(OALSourceTest, DestroyingAPausedSourceDeletesItsOpenALSource)
{
    SoundBufferInterface* stream = makeBuffer(ToneSettings{}, true);
    ASSERT_NE(stream, nullptr);
    // The source comes straight from the system and not from makeSource, because this test
    // destroys it itself.
    OALSoundSource* source = static_cast<OALSoundSource*>(m_system->createSoundSource(true, stream));
    ASSERT_TRUE(source->play());
    source->pause();
    // The id has to be read before destroy, after which the source may not be touched. A paused
    // source still holds its OpenAL source, so the id is not 0.
    ALuint sourceId = source->getSourceId();
    ASSERT_NE(sourceId, 0u);
    source->destroy();
    EXPECT_EQ(alIsSource(sourceId), AL_FALSE);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}

TEST_F(OALSourceTest, ChangingTheBufferStopsAPlayingSource)
{
    SoundBufferInterface* first = makeBuffer(ToneSettings{}, false);
    SoundBufferInterface* second = makeBuffer(ToneSettings{}, true);
    OALSoundSource* source = makeSource(first);
    ASSERT_TRUE(source->play());
    ALuint sourceId = source->getSourceId();
    // The change goes from a static buffer to a streamed one while the source plays. It must stop
    // the source and delete its OpenAL source, so that the next play builds a new one for the
    // other kind of buffer.
    source->setSoundBuffer(second);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(alIsSource(sourceId), AL_FALSE);
    EXPECT_EQ(source->getSoundBuffer(), second);
    ASSERT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
}
TEST_F(OALSourceTest, ChangingTheBufferOfAPausedSourceGivesBackItsOpenALSource)
{
    SoundBufferInterface* first = makeBuffer(ToneSettings{}, false);
    ToneSettings longer;
    longer.lengthMs = 2000.f;
    SoundBufferInterface* second = makeBuffer(longer, true);
    ASSERT_NE(second, nullptr);
    OALSoundSource* source = makeSource(first);
    ASSERT_TRUE(source->play());
    // The sleep only moves the pause away from the start. Its exact length does not matter, since
    // the checks below expect 0 after the change and not a measured time.
    std::this_thread::sleep_for(50ms);
    source->pause();
    ALuint pausedId = source->getSourceId();
    ASSERT_NE(pausedId, 0u);

    // The paused OpenAL source still holds the old sound: it goes with the old buffer.
    source->setSoundBuffer(second);
    EXPECT_EQ(source->getSoundBuffer(), second);
    EXPECT_EQ(source->getSourceId(), 0u);
    EXPECT_EQ(alIsSource(pausedId), AL_FALSE);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    // The next play starts the new sound from its beginning, not the old one where it paused.
    ASSERT_TRUE(source->play());
    EXPECT_NE(source->getSourceId(), 0u);
    // Two queued buffers and a position of 500 ms, which is 0 plus two refills of 250 ms, show
    // that play opened the new stream at its start. Resuming the old source would have queued
    // nothing on it.
    EXPECT_EQ(static_cast<OALSoundBufferStream*>(second)->countQueuedBuffers(), 2);
    EXPECT_FLOAT_EQ(source->getPosMs(), 500.f);
    source->stop();

    // No OpenAL source holds the old buffer any more, so it goes without an error.
    m_buffers.erase(std::find(m_buffers.begin(), m_buffers.end(), first));
    // The buffer was taken out of m_buffers first, so the list keeps no pointer to a destroyed
    // buffer. OpenAL refuses to delete a buffer that is still attached to a source, and the error
    // count below would show that.
    first->destroy();
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}
} // namespace
} // namespace Ostrel::Tests
