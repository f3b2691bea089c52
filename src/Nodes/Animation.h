#pragma once

#include "Nodes/Animatable.h"
#include "Nodes/ResourceHolder.h"
#include "Nodes/Sprite.h"

#include <cstdint>

namespace Ostrel
{
class ResourceAnimation;

// The frame-by-frame animation node: a sprite that shows the images of an animation resource one after
// another, each for its own delay, and a play state that scripts and movies play, stop, loop and seek.
// It keeps the current frame and the time spent in it, advances them in its update, swaps the sprite's
// image whenever the frame changes, and raises "onFrameEnd", "onFrameTick" and "onAnimationEnd".
class Animation : public Sprite, public Animatable
{
public:
    Animation() = default;

    // A different resource is held (the old reference given back) and the node recompiled; the same one
    // does nothing.
    void setAnimationResource(ResourceAnimation* resource);
    ResourceAnimation* getAnimationResource() const { return m_resourceAnimation.get(); }

    // The number of frames; 0, logged, when not compiled.
    uint32_t getFrameCount() const;
    // The frame's delay; 0, logged, when not compiled or for an index past the last frame.
    float getFrameDelay(uint32_t index) const;
    // Shows frame `index` from its start; logs and changes nothing when not compiled or past the last
    // frame.
    void setCurrentFrame(uint32_t index);
    uint32_t getCurrentFrame() const { return m_currentFrame; }
    // The time spent in the current frame.
    float getFrameTiming() const { return m_frameTiming; }

protected:
    // Seeks to the start of the played interval, then the node's activation.
    bool _activate() override;
    // Stops a run ("onAnimationEnd" hears False), then the node's deactivation.
    void _deactivate() override;
    // Advances a playing run by the step.
    void _update(float current, float timing) override;
    void _setEventListener(PyObject* listener) override;
    // After a recompile of an active animation the new sequence is sought to the interval's start, so
    // that its sprite shows a frame again.
    void _recompileComplete() override;

    // Compiles the animation resource; the sprite's image is set by the first seek.
    bool _compile() override;
    // The sprite's release, the resource's reference given back, the run stopped without a hook.
    void _release() override;

    // --- The play state's hooks. ---
    // Seeks to a time of the unstretched sequence.
    void _setTiming(float timing) override;
    float _getTiming() const override;
    void _setFirstFrame() override;
    void _setLastFrame() override;
    // Animations always play forwards.
    void _setReverse(bool reverse) override;
    bool _play(float time) override;
    bool _restart(float time, uint32_t playId) override;
    void _stop(uint32_t playId) override;
    void _end(uint32_t playId) override;
    bool _interrupt(uint32_t playId) override;

private:
    // The animation resource is compiled: the sequence may be read.
    bool compiled_() const { return isCompile() && m_resourceAnimation.isCompile(); }
    // Shows the current frame: the sprite is released and compiled again on the frame's image.
    void updateCurrentFrame_();
    // "onAnimationEnd" with the play id and whether the run reached its end.
    void raiseAnimationEnd_(uint32_t playId, bool ended);

    ResourceHolder<ResourceAnimation> m_resourceAnimation;
    float m_frameTiming = 0.f;
    uint32_t m_playIterator = 0;
    uint32_t m_currentFrame = 0;
    // The frame the sprite shows.
    uint32_t m_shownFrame = 0;
    bool m_onFrameEnd = false;
    bool m_onFrameTick = false;
    bool m_onAnimationEnd = false;
};
} // namespace Ostrel
