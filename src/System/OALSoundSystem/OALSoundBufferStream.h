#pragma once

#include "System/OALSoundSystem/OALSoundBuffer.h"

#include <mutex>

namespace Ostrel
{
// A sound streamed through two OpenAL buffers that the streaming worker refills while it plays.
//
// update runs on the streaming thread; play, resume, pause, stop, the position and destruction run on
// the main thread. All of them touch the same OpenAL source, the decoder and the playing flag, so each
// holds the buffer's mutex for its whole duration.
class OALSoundBufferStream final : public OALSoundBuffer
{
public:
    // The most one refill decodes and queues: about a quarter of a second of stereo 16-bit sound at
    // 44.1 kHz.
    static constexpr size_t RefillSize = 44100;

    OALSoundBufferStream() = default;
    ~OALSoundBufferStream() override;

    void update() override;

    bool load(const SoundDecoderInterfacePtr& decoder) override;

    bool play(ALuint sourceId, bool loop, float timing) override;
    bool resume(ALuint sourceId) override;
    void pause(ALuint sourceId) override;
    void stop(ALuint sourceId) override;
    bool getTimePos(ALuint sourceId, float& timing) override;

    // The number of buffers queued on the stream's source, read under the buffer's mutex; for checks.
    int countQueuedBuffers();

private:
    void stop_(ALuint sourceId);
    // Decodes into one OpenAL buffer and queues it; bytes is 0 when nothing was left to decode.
    bool bufferData_(ALuint bufferId, size_t& bytes);

    SoundDecoderInterfacePtr m_soundDecoder;
    ALuint m_bufferIdA = 0;
    ALuint m_bufferIdB = 0;
    ALuint m_sourceId = 0;
    bool m_playing = false;

    std::mutex m_mutex;
};
} // namespace Ostrel
