#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Codecs/SoundDecoderInterface.h"

namespace Ostrel
{
// Decoded sound data held by a sound back-end: whole, or streamed and refilled while it plays.
// Handed back to its pool with Factorable::destroy.
class SoundBufferInterface : public Factorable
{
public:
    // The refill of a streamed buffer, called by the sound service's streaming worker; does nothing
    // for the others.
    virtual void update() = 0;

protected:
    ~SoundBufferInterface() = default;
};

// One playing voice on a buffer. It does not own or count its buffer.
class SoundSourceInterface : public Factorable
{
public:
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    virtual void setVolume(float volume) = 0;
    virtual float getVolume() const = 0;

    virtual void setPosition(const gx::vec3f& position) = 0;
    virtual const gx::vec3f& getPosition() const = 0;

    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const = 0;

    virtual float getLengthMs() const = 0;
    virtual float getPosMs() = 0;
    virtual bool setPosMs(float position) = 0;

    virtual void setSoundBuffer(SoundBufferInterface* buffer) = 0;
    virtual SoundBufferInterface* getSoundBuffer() const = 0;

protected:
    ~SoundSourceInterface() = default;
};

// The sound back-end, registered as "SoundSystem".
class SoundSystemInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    virtual void finalize() = 0;

    virtual void onTurnSound(bool on) = 0;

    virtual SoundSourceInterface* createSoundSource(bool headMode, SoundBufferInterface* buffer) = 0;
    // Null when the decoder's data cannot be turned into a buffer.
    virtual SoundBufferInterface* createSoundBuffer(const SoundDecoderInterfacePtr& decoder,
                                                    bool streamed) = 0;

protected:
    ~SoundSystemInterface() = default;
};

OSTREL_SERVICE_KEY(SoundSystemInterface, "SoundSystem");
} // namespace Ostrel
