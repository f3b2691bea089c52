#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// The game's music: one track at a time from a named playlist resource, streamed through the sound
// service as a music source and followed by the next track when it ends. Registered as
// "AmplifierService"; main thread only.
class AmplifierServiceInterface : public ServiceInterface
{
public:
    // Plays one track of the playlist, repeating it each time it ends; false when the playlist does not
    // exist or has no such track.
    virtual bool playTrack(const const_string& playlist, uint32_t index, bool loop) = 0;
    // Plays the playlist from its first track (music already playing goes on).
    virtual void playPlaylist(const const_string& playlist) = 0;
    // Stops the music and forgets the current playlist.
    virtual void resetPlayList() = 0;
    // The current playlist's name, empty without one.
    virtual const const_string& getPlaying() const = 0;
    virtual uint32_t getNumTracks() const = 0;
    // Shuffles the playlist's tracks and makes it current; nothing starts or stops.
    virtual bool shuffle(const const_string& playlist) = 0;
    virtual void playCurrentTrack() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The sound service's music volume.
    virtual void setVolume(float volume) = 0;
    virtual void setPosMs(float position) = 0;
    virtual float getPosMs() const = 0;

protected:
    ~AmplifierServiceInterface() = default;
};

OSTREL_SERVICE_KEY(AmplifierServiceInterface, "AmplifierService");

// False only for a null out pointer.
bool createAmplifierService(AmplifierServiceInterface** out);
void destroyAmplifierService(AmplifierServiceInterface* service);
} // namespace Ostrel
