/*
 * Decodes a whole sound into one OpenAL buffer and plays it on sources the caller supplies.
 * setSoundSystem must come first, since load takes the buffer id from the sound system and the
 * destructor gives it back. After load, play attaches the buffer to a source and stop detaches it.
 * Times are in milliseconds outside and in seconds towards OpenAL.
 */
#include "System/OALSoundSystem/OALSoundBuffer.h"

#include "Kernel/Log/Logger.h"
#include "System/OALSoundSystem/OALError.h"
#include "System/OALSoundSystem/OALSoundSystem.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Ostrel
{
namespace
{
// Reservation when the decoder announces nothing useful, and the least a full buffer grows by.
constexpr size_t MinGrowth = 64u * 1024u;
} // namespace

OALSoundBuffer::~OALSoundBuffer()
{
    if (m_bufferId != 0)
    {
        m_soundSystem->releaseBufferId(m_bufferId);
        m_bufferId = 0;
    }
}

void OALSoundBuffer::setSoundSystem(ServiceProviderInterface* provider, OALSoundSystem* system)
{
    m_serviceProvider = provider;
    m_soundSystem = system;
}

void OALSoundBuffer::update() {}

bool OALSoundBuffer::load(const SoundDecoderInterfacePtr& decoder)
{
    if (decoder == nullptr)
    {
        return false;
    }

    m_bufferId = m_soundSystem->genBufferId();
    if (m_bufferId == 0)
    {
        return false;
    }

    // From here on a failure leaves the id in m_bufferId, and the destructor returns it.
    const SoundCodecDataInfo* info = decoder->getCodecDataInfo();
    if (info == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundBuffer::load decoder has no data info");
        return false;
    }
    m_frequency = static_cast<int>(info->frequency);
    m_channels = static_cast<int>(info->channels);
    m_length = info->length;
    // Samples are passed on as 16-bit; a channel count other than one is treated as stereo.
    m_format = m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;

    // The announced size is only a first reservation: the data is decoded until the decoder has no
    // more, and never beyond the cap.
    std::vector<uint8_t> data(std::min<size_t>(info->size != 0 ? info->size : MinGrowth, MaxDecodedSize));
    size_t filled = 0;
    for (;;)
    {
        if (filled == data.size())
        {
            if (data.size() == MaxDecodedSize)
            {
                // The buffer is full at the cap: one more decode tells a sound that fits exactly
                // from one that is too long.
                uint8_t probe[4096];
                if (decoder->decode(probe, sizeof(probe)) != 0)
                {
                    LOGGER_ERROR(m_serviceProvider)
                    ("OALSoundBuffer::load decoded sound exceeds %zu bytes", MaxDecodedSize);
                    return false;
                }
                break;
            }
            // Doubles the buffer but adds at least MinGrowth: 10000 bytes grow to 75536, and
            // 131072 to 262144.
            data.resize(std::min(data.size() + std::max(data.size(), MinGrowth), MaxDecodedSize));
        }
        size_t room = data.size() - filled;
        size_t decoded = decoder->decode(data.data() + filled, room);
        if (decoded == 0)
        {
            break;
        }
        // Keeps filled within the buffer even if the decoder reports more than it had room for.
        filled += std::min(decoded, room);
    }

    // Cuts to a multiple of 4, the size of a 16-bit stereo frame: 1003 bytes become 1000.
    size_t bytes = filled & ~static_cast<size_t>(3);
    alBufferData(m_bufferId, m_format, data.data(), static_cast<ALsizei>(bytes), m_frequency);
    if (OAL_CHECK_ERROR(m_serviceProvider))
    {
        return false;
    }
    return true;
}

bool OALSoundBuffer::play(ALuint sourceId, bool loop, float timing)
{
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    OAL_CHECK_ERROR(m_serviceProvider);

    if (state == AL_PLAYING)
    {
        alSourceRewind(sourceId);
        OAL_CHECK_ERROR(m_serviceProvider);
    }

    // The old buffer is detached before the new one goes on. The offset is set after that, because
    // it refers to the attached buffer: timing 1500 starts at 1.5 seconds.
    alSourcei(sourceId, AL_BUFFER, 0);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcei(sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcei(sourceId, AL_BUFFER, static_cast<ALint>(m_bufferId));
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcef(sourceId, AL_SEC_OFFSET, timing * 0.001f);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcePlay(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
    return true;
}

bool OALSoundBuffer::resume(ALuint sourceId)
{
    alSourcePlay(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
    return true;
}

void OALSoundBuffer::pause(ALuint sourceId)
{
    alSourcePause(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
}

// Detaching the buffer at the end matters, as OpenAL refuses to delete one that is still attached
// to a source.
void OALSoundBuffer::stop(ALuint sourceId)
{
    alSourceRewind(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourceStop(sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcei(sourceId, AL_BUFFER, 0);
    OAL_CHECK_ERROR(m_serviceProvider);
}

bool OALSoundBuffer::getTimePos(ALuint sourceId, float& timing)
{
    float seconds = 0.f;
    alGetSourcef(sourceId, AL_SEC_OFFSET, &seconds);
    if (OAL_CHECK_ERROR(m_serviceProvider))
    {
        return false;
    }
    // Capped at the length the decoder announced; after an error timing keeps its old value.
    timing = std::min(seconds * 1000.f, m_length);
    return true;
}
} // namespace Ostrel
