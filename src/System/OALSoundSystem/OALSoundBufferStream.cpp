/*
 * Plays a sound in pieces: two OpenAL buffers take turns in a source's queue, each filled from the
 * decoder just before it is queued. load makes the buffers and keeps the decoder, play seeks and
 * queues the first two pieces, and update takes back finished buffers and queues them again with
 * new data until the decoder runs out. stop_ and bufferData_ take no lock and rely on their caller
 * holding the mutex. load must have succeeded before play or getTimePos, which use the decoder
 * unchecked.
 */
#include "System/OALSoundSystem/OALSoundBufferStream.h"

#include "Kernel/Log/Logger.h"
#include "System/OALSoundSystem/OALError.h"
#include "System/OALSoundSystem/OALSoundSystem.h"

#include <cstdint>

namespace Ostrel
{
// OpenAL refuses to delete a buffer that is still attached to a source, so the source must be
// stopped before the stream goes. The guard is a local and unlocks at the end of the body, before
// the mutex member itself is destroyed.
OALSoundBufferStream::~OALSoundBufferStream()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_bufferIdA != 0)
    {
        m_soundSystem->releaseBufferId(m_bufferIdA);
        m_bufferIdA = 0;
    }
    if (m_bufferIdB != 0)
    {
        m_soundSystem->releaseBufferId(m_bufferIdB);
        m_bufferIdB = 0;
    }
    m_soundDecoder.reset();
}

// Makes the two buffers but decodes nothing yet; the first data is read by play. The two IDs are
// written without looking at earlier ones, so this expects a stream that has not been loaded
// before.
bool OALSoundBufferStream::load(const SoundDecoderInterfacePtr& decoder)
{
    if (decoder == nullptr)
    {
        return false;
    }

    std::lock_guard<std::mutex> guard(m_mutex);

    m_bufferIdA = m_soundSystem->genBufferId();
    if (m_bufferIdA == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBufferStream::load invalid gen %d buffer ID", 0);
        return false;
    }
    m_bufferIdB = m_soundSystem->genBufferId();
    if (m_bufferIdB == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBufferStream::load invalid gen %d buffer ID", 1);
        // The first buffer is given back here, so a half-made pair is not left behind.
        m_soundSystem->releaseBufferId(m_bufferIdA);
        m_bufferIdA = 0;
        return false;
    }

    // From here on a failed load keeps both IDs and the decoder; the destructor releases them.
    m_soundDecoder = decoder;

    const SoundCodecDataInfo* info = m_soundDecoder->getCodecDataInfo();
    if (info == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBufferStream::load decoder has no data info");
        return false;
    }
    m_frequency = static_cast<int>(info->frequency);
    m_channels = static_cast<int>(info->channels);

    // The upload format is fixed to stereo below. Mono data sent under it would have its
    // successive samples read as left and right, so other layouts are refused.
    if (m_channels != 2)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("OALSoundBufferStream::load invalid channels %d mast be %d", m_channels, 2);
        return false;
    }

    m_format = AL_FORMAT_STEREO16;
    m_length = info->length;
    return true;
}

// Queues on m_sourceId, so play must set that first. True with bytes at 0 means the decoder had
// nothing left: the buffer is then neither uploaded nor queued. False means the upload failed, and
// the buffer is not queued either.
bool OALSoundBufferStream::bufferData_(ALuint bufferId, size_t& bytes)
{
    uint8_t data[RefillSize];
    bytes = m_soundDecoder->decode(data, RefillSize);
    if (bytes == 0)
    {
        return true;
    }
    // Keeps the upload inside the local array even if the decoder reports more than it was asked
    // for.
    if (bytes > RefillSize)
    {
        bytes = RefillSize;
    }

    // alBufferData copies the samples, which is why a local array is enough. A full piece of 44100
    // bytes is 11025 stereo 16-bit frames, or 250 ms at 44.1 kHz.
    alBufferData(bufferId, m_format, data, static_cast<ALsizei>(bytes), m_frequency);
    if (OAL_CHECK_ERROR(m_serviceProvider))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("OALSoundBufferStream::bufferData invalid upload buffer %u format %d bytes %zu frequency %d",
         bufferId, m_format, bytes, m_frequency);
        return false;
    }

    alSourceQueueBuffers(m_sourceId, 1, &bufferId);
    OAL_CHECK_ERROR(m_serviceProvider);
    return true;
}

bool OALSoundBufferStream::play(ALuint sourceId, bool loop, float timing)
{
    (void)loop; // a stream never loops by itself

    std::lock_guard<std::mutex> guard(m_mutex);

    m_sourceId = sourceId;

    // A position equal to the length passes, and the decoder then decides whether anything is left
    // to read.
    if (timing > m_length)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBufferStream::play pos %f > length %f", timing, m_length);
        return false;
    }

    ALint state = 0;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    OAL_CHECK_ERROR(m_serviceProvider);

    // OpenAL accepts a change of AL_BUFFER just on an initial or stopped source, so a playing or
    // paused one is stopped and its queue emptied before the reset below.
    if (state != AL_INITIAL && state != AL_STOPPED)
    {
        stop_(m_sourceId);
    }

    alSourcei(m_sourceId, AL_BUFFER, 0);
    OAL_CHECK_ERROR(m_serviceProvider);
    // A looping source does not report its queued buffers as processed, so update would get none
    // back to refill.
    alSourcei(m_sourceId, AL_LOOPING, AL_FALSE);
    OAL_CHECK_ERROR(m_serviceProvider);

    if (!m_soundDecoder->seek(timing))
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBufferStream::play invalid seek '%f'", timing);
        return false;
    }

    // Both pieces are queued before the start, so one is still waiting when update comes for the
    // other. For a sound of 30000 bytes decoded in one go, the first call queues all of it, the
    // second gets 0 bytes and queues nothing, and play still succeeds.
    size_t bytes = 0;
    if (!bufferData_(m_bufferIdA, bytes))
    {
        return false;
    }
    if (!bufferData_(m_bufferIdB, bytes))
    {
        return false;
    }

    alSourcePlay(m_sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);

    m_playing = true;
    return true;
}

void OALSoundBufferStream::update()
{
    std::lock_guard<std::mutex> guard(m_mutex);

    if (!m_playing)
    {
        return;
    }

    ALint state = 0;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    OAL_CHECK_ERROR(m_serviceProvider);

    ALint processed = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_PROCESSED, &processed);
    OAL_CHECK_ERROR(m_serviceProvider);

    if (processed > 0)
    {
        for (ALint index = 0; index != processed; ++index)
        {
            ALuint bufferId = 0;
            // Unqueuing hands back the oldest finished buffer, so the two buffers keep their order
            // and the pieces play in the order they were decoded.
            alSourceUnqueueBuffers(m_sourceId, 1, &bufferId);
            OAL_CHECK_ERROR(m_serviceProvider);

            // A buffer for which nothing was left to decode stays unqueued: the stream runs dry.
            size_t bytes = 0;
            bufferData_(bufferId, bytes);
        }
        return;
    }

    if (state == AL_PLAYING)
    {
        return;
    }

    // The source ran out of data before a refill: start it again on what is queued.
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    OAL_CHECK_ERROR(m_serviceProvider);

    if (queued > 0)
    {
        alSourcePlay(m_sourceId);
        OAL_CHECK_ERROR(m_serviceProvider);
    }
}

bool OALSoundBufferStream::resume(ALuint sourceId)
{
    (void)sourceId; // the stream plays on the source it was started on

    std::lock_guard<std::mutex> guard(m_mutex);

    alSourcePlay(m_sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);

    m_playing = true;
    return true;
}

void OALSoundBufferStream::pause(ALuint sourceId)
{
    std::lock_guard<std::mutex> guard(m_mutex);

    // A paused source is not in AL_PLAYING, so with the flag still set update would take it for
    // one that ran dry and start it again.
    m_playing = false;

    alSourcePause(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
}

void OALSoundBufferStream::stop(ALuint sourceId)
{
    std::lock_guard<std::mutex> guard(m_mutex);

    stop_(sourceId);
}

// Empties the queue in two passes around the stop. The caller holds the mutex: play calls this
// with the lock taken, and locking a std::mutex twice on one thread is not allowed.
void OALSoundBufferStream::stop_(ALuint sourceId)
{
    m_playing = false;

    ALint processed = 0;
    alGetSourcei(sourceId, AL_BUFFERS_PROCESSED, &processed);
    OAL_CHECK_ERROR(m_serviceProvider);

    for (ALint index = 0; index < processed; ++index)
    {
        ALuint bufferId = 0;
        alSourceUnqueueBuffers(sourceId, 1, &bufferId);
        OAL_CHECK_ERROR(m_serviceProvider);
    }

    // Stopping marks what is left in the queue as processed, and OpenAL lets go of processed
    // buffers alone. With two buffers queued and none finished, the first loop removes 0 and the
    // loop after the stop removes 2.
    alSourceStop(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);

    ALint queued = 0;
    alGetSourcei(sourceId, AL_BUFFERS_QUEUED, &queued);
    OAL_CHECK_ERROR(m_serviceProvider);

    for (ALint index = 0; index < queued; ++index)
    {
        ALuint bufferId = 0;
        alSourceUnqueueBuffers(sourceId, 1, &bufferId);
        OAL_CHECK_ERROR(m_serviceProvider);
    }

    alSourcei(m_sourceId, AL_BUFFER, 0);

    // Rewinding puts the source back to AL_INITIAL, one of the two states in which play skips the
    // stop.
    alSourceRewind(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
}

bool OALSoundBufferStream::getTimePos(ALuint sourceId, float& timing)
{
    (void)sourceId; // the decoder's read position is the stream's position

    std::lock_guard<std::mutex> guard(m_mutex);

    // The decoder stands at the end of the last piece queued, ahead of what is heard by whatever
    // still waits: up to two pieces, about 500 ms at 44.1 kHz. On failure timing is left as it
    // was.
    float position = m_soundDecoder->tell();
    if (position > m_length)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("OALSoundBufferStream::getTimePos get tell %f > length %f", position, m_length);
        return false;
    }
    timing = position;
    return true;
}

int OALSoundBufferStream::countQueuedBuffers()
{
    std::lock_guard<std::mutex> guard(m_mutex);

    // No source is known before the first play, so there is no queue to ask about.
    if (m_sourceId == 0)
    {
        return 0;
    }
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    OAL_CHECK_ERROR(m_serviceProvider);
    return queued;
}
} // namespace Ostrel
