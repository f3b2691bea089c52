#include "Nodes/Animation.h"

#include "Kernel/Log/Logger.h"
#include "Nodes/EventableCall.h"
#include "Nodes/Eventable.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImage.h"
#include "Script/Sapline/SaplineKernel.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
void Animation::setAnimationResource(ResourceAnimation* resource)
{
    if (m_resourceAnimation.get() == resource)
    {
        return;
    }
    m_resourceAnimation.set(resource);
    recompile();
}

uint32_t Animation::getFrameCount() const
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation.getFrameCount: '%s' not compiled resource", getName().c_str());
        return 0;
    }
    return m_resourceAnimation.get()->getSequenceCount();
}

float Animation::getFrameDelay(uint32_t index) const
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation.getFrameDelay: '%s' not compiled resource", getName().c_str());
        return 0.f;
    }
    // The resource checks the index: past the last frame it logs and answers 0.
    return m_resourceAnimation.get()->getSequenceDelay(index);
}

void Animation::setCurrentFrame(uint32_t index)
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation.setCurrentFrame: '%s' not activate", getName().c_str());
        return;
    }
    const uint32_t count = m_resourceAnimation.get()->getSequenceCount();
    if (index >= count)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation.setCurrentFrame: '%s' _frame(%d) >= sequenceCount(%d)", getName().c_str(), int(index),
         int(count));
        return;
    }
    m_frameTiming = 0.f;
    m_currentFrame = index;
    updateCurrentFrame_();
}

void Animation::updateCurrentFrame_()
{
    Sprite::_release();
    holdImageResource_(m_resourceAnimation.get()->getSequenceResource(m_currentFrame));
    m_shownFrame = m_currentFrame;
    if (!Sprite::_compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation::updateCurrentFrame_ '%s' invalid compile %d frame", getName().c_str(), int(m_currentFrame));
    }
}

// --- Life cycle. ---

bool Animation::_activate()
{
    Animatable::setTiming(0.f);
    return Sprite::_activate();
}

void Animation::_deactivate()
{
    Animatable::stop();
    Sprite::_deactivate();
}

void Animation::_recompileComplete()
{
    const bool wasActive = isActivate();
    Sprite::_recompileComplete();
    // An animation that stayed active through the recompile was not sought: its sprite shows nothing.
    if (wasActive && compiled_())
    {
        Animatable::setTiming(0.f);
    }
}

bool Animation::_compile()
{
    ResourceAnimation* resource = m_resourceAnimation.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Animation::_compile: '%s' resource is null", getName().c_str());
        return false;
    }
    if (!m_resourceAnimation.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation::_compile: '%s' resource '%s' is not compile", getName().c_str(), resource->getName().c_str());
        return false;
    }
    return true;
}

void Animation::_release()
{
    Sprite::_release();
    m_resourceAnimation.release();
    clearPlay_();
}

void Animation::_setEventListener(PyObject* listener)
{
    Sprite::_setEventListener(listener);
    registerEvent(EVENT_FRAME_END, "onFrameEnd", listener);
    registerEvent(EVENT_FRAME_TICK, "onFrameTick", listener);
    registerEvent(EVENT_ANIMATION_END, "onAnimationEnd", listener);
    m_onFrameEnd = hasEvent(EVENT_FRAME_END);
    m_onFrameTick = hasEvent(EVENT_FRAME_TICK);
    m_onAnimationEnd = hasEvent(EVENT_ANIMATION_END);
}

// --- The update. ---

void Animation::_update(float current, float timing)
{
    if (!isPlay() || !compiled_())
    {
        return;
    }
    // A run that starts during the step counts only the part of the step after its start.
    const float start = getPlayTiming();
    if (start > current)
    {
        timing = std::max(0.f, timing - (start - current));
    }
    // A step that the speed factor makes no finite time (a factor or a step that is not a number, or one
    // past the float range) would hold the walk below on one frame for ever: it is not counted.
    const float advance = timing * getSpeedFactor();
    if (!std::isfinite(m_frameTiming + advance))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Animation::_update '%s' step %f at speed factor %f is no finite time; not counted", getName().c_str(),
         static_cast<double>(timing), static_cast<double>(getSpeedFactor()));
        return;
    }
    m_frameTiming += advance;
    const float stretch = getStretch();
    for (;;)
    {
        // The walk keeps the frame below the count, so the sequence is read directly.
        const std::vector<AnimationSequence>& sequence = m_resourceAnimation.get()->getSequences();
        const uint32_t count = static_cast<uint32_t>(sequence.size());
        const float delay = (m_currentFrame < count ? sequence[m_currentFrame].delay : 0.f) * stretch;
        // A frame of no time (a zero delay, a stretch of 0) is left once per update, never in a loop
        // without end.
        const bool timeless = !(delay > 0.f);
        if (!timeless)
        {
            if (m_frameTiming < delay)
            {
                break;
            }
            m_frameTiming -= delay;
        }
        // A handler may release the animation, change its resource or set a frame: the walk goes on only
        // over a sequence that is still there, playing and holding the current frame.
        auto stillOn = [this]
        {
            if (!compiled_() || !isPlay())
            {
                return false;
            }
            const uint32_t frames = m_resourceAnimation.get()->getSequenceCount();
            if (m_currentFrame >= frames)
            {
                m_currentFrame = frames != 0 ? frames - 1 : 0;
                return false;
            }
            return true;
        };
        if (m_onFrameEnd)
        {
            if (PyObject* embed = getEmbed(); embed != nullptr)
            {
                EventableCall(m_serviceProvider, EVENT_FRAME_END, getEvent(EVENT_FRAME_END))
                    .call("(OI)", embed, m_currentFrame);
            }
            if (!stillOn())
            {
                break;
            }
        }
        if (m_onFrameTick)
        {
            // The handler moves the frame itself when it wants to.
            if (PyObject* embed = getEmbed(); embed != nullptr)
            {
                EventableCall(m_serviceProvider, EVENT_FRAME_TICK, getEvent(EVENT_FRAME_TICK))
                    .call("(OII)", embed, m_currentFrame, count);
            }
            if (!stillOn())
            {
                break;
            }
        }
        else
        {
            ++m_currentFrame;
        }
        const uint32_t frames = m_resourceAnimation.get()->getSequenceCount();
        if (m_currentFrame >= frames)
        {
            if (!getLoop())
            {
                if (m_playIterator != 0)
                {
                    --m_playIterator;
                }
                if (m_playIterator == 0)
                {
                    m_currentFrame = frames - 1;
                    updateCurrentFrame_();
                    m_frameTiming = 0.f;
                    Animatable::end();
                    return;
                }
            }
            // The next run, or the loop: seek to the interval's start plus the time left over.
            Animatable::setTiming(m_frameTiming);
            if (!compiled_())
            {
                return;
            }
        }
        if (timeless)
        {
            break;
        }
    }
    if (compiled_() && m_currentFrame != m_shownFrame)
    {
        updateCurrentFrame_();
    }
}

// --- The play state's hooks. ---

void Animation::_setTiming(float timing)
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation._setTiming: '%s' not activate", getName().c_str());
        return;
    }
    const ResourceAnimation* resource = m_resourceAnimation.get();
    const uint32_t count = resource->getSequenceCount();
    const float duration = resource->getSequenceDuration();
    if (timing <= 0.f || !(duration > 0.f))
    {
        // Before the start, or a sequence of no time: the first frame (from its start for a time without end).
        m_frameTiming = timing <= 0.f && std::isfinite(timing) ? timing : 0.f;
        m_currentFrame = 0;
    }
    else
    {
        float rest = timing;
        bool found = false;
        if (rest >= duration)
        {
            rest -= std::floor(rest / duration) * duration;
            if (std::fabs(rest) < 0.0001f)
            {
                m_currentFrame = 0;
                m_frameTiming = 0.f;
                found = true;
            }
        }
        // Far beyond the float precision of whole runs the remainder may come out a whole run or more
        // below 0: such a time is not walked. (A remainder a hair below 0 is walked as it always was.)
        for (uint32_t frame = 0; !found && rest > -duration && frame != count; ++frame)
        {
            const float delay = resource->getSequenceDelay(frame);
            rest -= delay;
            if (rest < 0.f)
            {
                m_currentFrame = frame;
                m_frameTiming = delay + rest;
                found = true;
            }
        }
        if (!found)
        {
            // A time the walk cannot place (not a number, or one so large that the remainder above lost
            // its precision) is the start of a run: the first frame from its start. The frame time left
            // from before would be walked again by the looping update that seeks here, for ever when it
            // is that large; a place at the run's end would make that update wrap and seek here again.
            m_currentFrame = 0;
            m_frameTiming = 0.f;
        }
    }
    updateCurrentFrame_();
}

float Animation::_getTiming() const
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation._getTiming: '%s' not activate", getName().c_str());
        return 0.f;
    }
    const ResourceAnimation* resource = m_resourceAnimation.get();
    float timing = 0.f;
    for (uint32_t frame = 0; frame != m_currentFrame; ++frame)
    {
        timing += resource->getSequenceDelay(frame);
    }
    return timing + m_frameTiming;
}

void Animation::_setFirstFrame()
{
    setCurrentFrame(0);
}

void Animation::_setLastFrame()
{
    // Not compiled, the frame asked for is refused with its own line.
    setCurrentFrame(compiled_() ? m_resourceAnimation.get()->getSequenceCount() - 1 : 0);
}

void Animation::_setReverse(bool) {}

bool Animation::_play(float)
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation: '%s' play not activate", getName().c_str());
        return false;
    }
    m_playIterator = getPlayCount();
    return true;
}

bool Animation::_restart(float, uint32_t)
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation: '%s' restart not activate", getName().c_str());
        return false;
    }
    m_playIterator = getPlayCount();
    return true;
}

void Animation::raiseAnimationEnd_(uint32_t playId, bool ended)
{
    if (!m_onAnimationEnd)
    {
        return;
    }
    PyObject* embed = getEmbed();
    if (embed == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, EVENT_ANIMATION_END, getEvent(EVENT_ANIMATION_END))
        .call("(OiO)", embed, int(playId), Sapline::get_bool(ended));
}

void Animation::_stop(uint32_t playId)
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation: '%s' stop not activate", getName().c_str());
        return;
    }
    raiseAnimationEnd_(playId, false);
}

void Animation::_end(uint32_t playId)
{
    if (!compiled_())
    {
        LOGGER_ERROR(m_serviceProvider)("Animation: '%s' end not activate", getName().c_str());
        return;
    }
    raiseAnimationEnd_(playId, true);
}

bool Animation::_interrupt(uint32_t)
{
    return false;
}
} // namespace Ostrel
