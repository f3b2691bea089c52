#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "System/SoundSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// Told after the sound service's per-frame update that a source stopped or paused. For a streamed
// source one stop or pause can be told twice, one update apart.
class SoundNodeListenerInterface
{
public:
    virtual void onSoundPause() = 0;
    virtual void onSoundStop() = 0;

protected:
    ~SoundNodeListenerInterface() = default;
};

// Volume categories of a sound source.
enum ESoundSourceType : int
{
    ESST_SOUND = 0,
    ESST_MUSIC = 1,
    ESST_VOICE = 2
};

// Plays sound buffers through numbered sources on the "SoundSystem", mixes the volume categories and
// refills streamed buffers on a streaming job of its own. Registered as "SoundService". Every operation
// runs on the main thread.
class SoundServiceInterface : public ServiceInterface
{
public:
    // Starts the streaming job; false when it cannot run.
    virtual bool initialize(bool silent) = 0;
    // Stops and destroys every source and ends the streaming job; no listener is told.
    virtual void finalize() = 0;

    // Advances every source by the frame's time step in milliseconds, then tells the listeners.
    virtual void update(float timing) = 0;

    virtual void onTurnStream(bool turn) = 0;
    virtual void onTurnSound(bool turn) = 0;

    // 0 when the sound system gives no source. The buffer must outlive the source.
    virtual uint32_t createSoundSource(bool headMode, SoundBufferInterface* buffer, int type,
                                       bool streamable) = 0;
    // The caller owns the buffer (Factorable::destroy); null when the file, its decoder or the buffer
    // cannot be made.
    virtual SoundBufferInterface* createSoundBufferFromFile(const const_string& pak, const const_string& file,
                                                            const const_string& codecType,
                                                            bool streamable) = 0;

    virtual void setSoundVolume(float volume) = 0;
    virtual float getSoundVolume() const = 0;
    virtual void setCommonVolume(float volume) = 0;
    virtual float getCommonVolume() const = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual float getMusicVolume() const = 0;
    virtual void setVoiceVolume(float volume) = 0;
    virtual float getVoiceVolume() const = 0;

    // The source's own volume factor.
    virtual bool setVolume(uint32_t id, float volume) = 0;
    virtual float getVolume(uint32_t id) const = 0;

    virtual void releaseSoundSource(uint32_t id) = 0;
    virtual bool validSoundSource(uint32_t id) const = 0;
    virtual void setSourceListener(uint32_t id, SoundNodeListenerInterface* listener) = 0;

    virtual bool play(uint32_t id) = 0;
    virtual bool pause(uint32_t id) = 0;
    virtual bool stop(uint32_t id) = 0;

    virtual void setLoop(uint32_t id, bool loop) = 0;
    virtual bool getLoop(uint32_t id) const = 0;

    virtual float getLengthMs(uint32_t id) const = 0;
    virtual bool setPosMs(uint32_t id, float position) = 0;
    virtual float getPosMs(uint32_t id) = 0;

    virtual void mute(bool mute) = 0;
    virtual bool isMute() const = 0;
    virtual bool isSilent() const = 0;

protected:
    ~SoundServiceInterface() = default;
};

OSTREL_SERVICE_KEY(SoundServiceInterface, "SoundService");

// False only for a null out pointer.
bool createSoundEngine(SoundServiceInterface** out);
void destroySoundEngine(SoundServiceInterface* service);
} // namespace Ostrel
