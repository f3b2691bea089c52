#pragma once

#include "System/SoundSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
class SilentSoundSystem;
class SilentSoundBuffer;

// A source that plays nothing and reports its position by the clock. Each source keeps its own clock,
// so sources sharing a buffer run independently.
class SilentSoundSource final : public SoundSourceInterface
{
public:
    SilentSoundSource() = default;
    ~SilentSoundSource();

    void setSoundSystem(SilentSoundSystem* system) { m_soundSystem = system; }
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

    uint32_t getSourceId() const { return m_sourceId; }

private:
    void startTimer_();
    void resetTimer_();
    float readTimer_() const;

    bool m_headMode = true;
    bool m_playing = false;
    // Paused since the last play: a stop then forgets where.
    bool m_paused = false;
    gx::vec3f m_position;
    float m_volume = 1.f;
    bool m_loop = false;
    uint32_t m_sourceId = 0;
    float m_timing = 0.f;
    SilentSoundBuffer* m_soundBuffer = nullptr;
    SilentSoundSystem* m_soundSystem = nullptr;

    // The clock of this source: milliseconds of the monotonic clock when it started, while it runs.
    double m_startTime = 0.0;
    bool m_timerRunning = false;
};
} // namespace Ostrel
