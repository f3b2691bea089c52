#pragma once

#include "Nodes/Animatable.h"
#include "Nodes/Node.h"
#include "Nodes/ResourceHolder.h"
#include "Nodes/Soundable.h"
#include "Services/SoundServiceInterface.h"

#include <cstdint>

namespace Ostrel
{
class ResourceSound;

// The node that plays one sound resource. Its compile makes a buffer of the resource and a sound source
// of category 0 on it in "SoundService"; its play state drives that source, and the service's notices of
// the source come back as the script events "onSoundEnd" (node, play id, whether the sound ended by
// itself) and "onSoundPause" (node).
class SoundEmitter : public Node, public Animatable, public SoundNodeListenerInterface, public Soundable
{
public:
    SoundEmitter() = default;

    // A different resource replaces the held one (its reference given back) and a compiled node compiles
    // again on it; the same resource does nothing.
    void setResourceSound(ResourceSound* resource);
    ResourceSound* getResourceSound() const { return m_resourceSound.get(); }

    // A volume within 0.00001 of the current one changes nothing; otherwise it is kept and, with a
    // source, sent to it. Every compile sets the resource's default volume.
    void setVolume(float volume) override;
    // 1.0 until the first compile.
    float getVolume() const override { return m_volume; }

    // The sound service's id of the node's source; 0 when there is none.
    uint32_t getSourceId() const { return m_sourceId; }

    // --- Notices of the sound service about the node's source. ---
    void onSoundPause() override;
    // The source stopped (or its sound ended): the node's run ends, which tells "onSoundEnd".
    void onSoundStop() override;

protected:
    void _setEventListener(PyObject* listener) override;

    // Resource, buffer and source, with the listener, the loop flag and the resource's default volume;
    // a failure gives back at once what it took.
    bool _compile() override;
    // A playing run stops first ("onSoundEnd" with False), then the source, reference and buffer go.
    void _release() override;

    void _setLoop(bool loop) override;
    // Seeks an active node's source, at most to the sound's length.
    void _setTiming(float timing) override;
    // Only an active node with a source plays.
    bool _play(float time) override;
    // A playing emitter refuses to start again: its sound runs on.
    bool _restart(float time, uint32_t playId) override;
    void _stop(uint32_t playId) override;
    void _end(uint32_t playId) override;
    bool _interrupt(uint32_t playId) override;

private:
    // Stops the source and tells "onSoundEnd" the run and how it ended.
    void stopSound_(uint32_t playId, bool ended);
    // Gives back the source, the resource's reference and the buffer, whichever exist.
    void releaseSound_();
    SoundServiceInterface* sound_() const;

    ResourceHolder<ResourceSound> m_resourceSound;
    SoundBufferInterface* m_soundBuffer = nullptr;
    // The service that made the source, kept with its id (the service outlives its sources).
    SoundServiceInterface* m_sound = nullptr;
    uint32_t m_sourceId = 0;
    // Whether "onSoundPause" and "onSoundEnd" handlers were bound, kept beside the play state so that a
    // stop without a listener looks at no handler table.
    bool m_hasSoundPause = false;
    bool m_hasSoundEnd = false;
    float m_volume = 1.f;
};
} // namespace Ostrel
