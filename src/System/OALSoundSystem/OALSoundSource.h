#pragma once

#include "System/SoundSystemInterface.h"

#include <AL/al.h>

namespace Ostrel
{
class ServiceProviderInterface;
class OALSoundSystem;
class OALSoundBufferBase;

// An engine sound source. It owns an OpenAL source from its start to its stop (and while paused);
// it does not own its buffer.
class OALSoundSource final : public SoundSourceInterface
{
public:
    OALSoundSource() = default;
    ~OALSoundSource();

    void setSoundSystem(ServiceProviderInterface* provider, OALSoundSystem* system);
    void setHeadMode(bool headMode) { m_headMode = headMode; }
    bool getHeadMode() const { return m_headMode; }

    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;

    void setVolume(float volume) override;
    float getVolume() const override;

    void setPosition(const gx::vec3f& position) override;
    const gx::vec3f& getPosition() const override;

    void setLoop(bool loop) override;
    bool getLoop() const override;

    float getLengthMs() const override;
    float getPosMs() override;
    bool setPosMs(float position) override;

    void setSoundBuffer(SoundBufferInterface* buffer) override;
    SoundBufferInterface* getSoundBuffer() const override;

    // The OpenAL source while playing or paused, else 0.
    ALuint getSourceId() const { return m_sourceId; }

private:
    void apply_(ALuint sourceId);

    ServiceProviderInterface* m_serviceProvider = nullptr;
    OALSoundSystem* m_soundSystem = nullptr;
    gx::vec3f m_position;
    float m_volume = 1.f;
    ALuint m_sourceId = 0;
    float m_timing = 0.f;
    OALSoundBufferBase* m_soundBuffer = nullptr;
    bool m_headMode = true;
    bool m_playing = false;
    bool m_paused = false;
    bool m_loop = false;
};
} // namespace Ostrel
