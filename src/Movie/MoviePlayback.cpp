// The movie's playback: its time advances frame by frame with the update, each step poses, shows, hides,
// starts and stops the layer nodes whose frames it passed, and the end of the frames restarts or ends the
// run.

#include "Kernel/Log/Logger.h"
#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Nodes/EventableCall.h"
#include "Nodes/Soundable.h"
#include "Script/Sapline/SaplineKernel.h"

#include <cmath>
#include <vector>

namespace Ostrel
{

// --- The play state's hooks ---

void Movie::_setTiming(float timing)
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Movie.setTiming: '%s' not activate", getName().c_str());
        return;
    }
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    // A time outside the movie (before its start, past its end, not a number) is brought onto it.
    const float duration = resource->getDuration();
    const float time = timing > 0.f ? (timing < duration ? timing : duration) : 0.f;
    const float frames = std::floor(time / frameDuration);
    m_currentFrame = frames < 4294967296.f ? static_cast<uint32_t>(frames) : 0xFFFFFFFFu;
    m_frameTiming = time - static_cast<float>(m_currentFrame) * frameDuration;
    // Rounding may leave the remainder a hair outside [0, frame duration): a remainder of a whole frame
    // would pass a frame that was never sought.
    if (!(m_frameTiming >= 0.f && m_frameTiming < frameDuration))
    {
        m_frameTiming = 0.f;
    }
    // A seek is no start: an event on the frame sought to does not fire for it.
    m_firstStep = false;
    updateTiming_();
}

float Movie::_getTiming() const
{
    const ResourceMovie* resource = m_resourceMovie.get();
    if (!isCompile() || resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Movie.getTiming: '%s' not compile", getName().c_str());
        return 0.f;
    }
    return resource->getFrameDuration() * static_cast<float>(m_currentFrame) + m_frameTiming;
}

void Movie::_setSpeedFactor(float factor)
{
    if (!isCompile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Warning: Movie::_setSpeedFactor not compile '%s'", getName().c_str());
        return;
    }
    for (const LayerNode& entry : m_layerNodes)
    {
        if (entry.animatable != nullptr && entry.node)
        {
            entry.animatable->setSpeedFactor(factor);
        }
    }
}

void Movie::_setFirstFrame()
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Movie %s invalid setFirstFrame: not activate", getName().c_str());
        return;
    }
    Animatable::setTiming(0.f);
}

void Movie::_setLastFrame()
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Movie %s invalid setLastFrame: not activate", getName().c_str());
        return;
    }
    const ResourceMovie* resource = m_resourceMovie.get();
    Animatable::setTiming(resource->getDuration() - resource->getFrameDuration());
}

void Movie::_setReverse(bool reverse)
{
    if (!isCompile())
    {
        return;
    }
    for (const LayerNode& entry : m_layerNodes)
    {
        if (entry.animatable != nullptr && entry.node)
        {
            entry.animatable->setReverse(reverse);
        }
    }
}

bool Movie::_play(float time)
{
    return _restart(time, getPlayId());
}

bool Movie::_restart(float time, uint32_t)
{
    if (!isActivate())
    {
        return false;
    }
    const ResourceMovie* resource = m_resourceMovie.get();
    if (getReverse())
    {
        updateForwardFrame_(time, resource->getFrameCount(), m_currentFrame);
    }
    else
    {
        updateAnimatablePlay_();
    }
    m_playIterator = getPlayCount();
    m_firstStep = true;
    return true;
}

void Movie::_stop(uint32_t playId)
{
    stopAnimation_();
    raiseMovieEnd_(playId, false);
}

void Movie::_end(uint32_t playId)
{
    stopAnimation_();
    raiseMovieEnd_(playId, true);
}

bool Movie::_interrupt(uint32_t)
{
    return false;
}

void Movie::raiseMovieEnd_(uint32_t playId, bool ended)
{
    PyObject* handler = getEvent(EVENT_MOVIE_END);
    PyObject* embed = handler != nullptr ? getEmbed() : nullptr;
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_MOVIE_END, handler)
            .call("(OiO)", embed, static_cast<int>(playId), Sapline::get_bool(ended));
    }
}

void Movie::stopAnimation_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    if (!isCompile() || resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Movie::stopAnimation_ %s is not compile", getName().c_str());
        return;
    }
    const std::vector<MovieLayer>& layers = resource->getLayers();
    for (size_t position = 0; position != layers.size(); ++position)
    {
        const MovieLayer& layer = layers[position];
        const LayerNode* entry = layerEntry_(layer);
        if (entry != nullptr && entry->animatable != nullptr && !layer.timeRemap &&
            entry->animatable->isPlay())
        {
            const Node::PassScope pass(entry->node.get());
            entry->animatable->stop();
            // The layer's end handler gave the movie another resource: its layers are not these.
            if (changed_(resource))
            {
                return;
            }
        }
    }
}

// --- The update ---

void Movie::_update(float current, float timing)
{
    if (!isPlay() || !isCompile())
    {
        return;
    }
    const float speed = getSpeedFactor();
    const float playTiming = getPlayTiming();
    // A run that starts inside this step counts only the part of the step after its start.
    const float step = playTiming > current ? speed * (timing - (playTiming - current)) : speed * timing;
    // A step that is no finite time (a speed factor that is not a number or has no end, a product past the
    // float range) would leave the frame time without a number for good: it is not counted.
    if (!std::isfinite(m_frameTiming + step))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::_update '%s' step %f at speed factor %f is no finite time; not counted", getName().c_str(),
         static_cast<double>(timing), static_cast<double>(speed));
        return;
    }
    m_frameTiming += step;
    if (getReverse())
    {
        updateBackward_();
    }
    else
    {
        updateForward_(current);
    }
}

uint32_t Movie::lastFrame_() const
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    uint32_t frames = 0;
    if (getIntervalEnd() > 0.f)
    {
        frames = movieFrameIndex(getIntervalEnd() + getStartInterval(), frameDuration);
    }
    else if (resource->getLoopSegment().y > 0.f)
    {
        frames = movieFrameIndex(resource->getLoopSegment().y, frameDuration);
    }
    else
    {
        return resource->getFrameCount();
    }
    // An interval that ends before its first frame ends at frame 0.
    return frames > 0 ? frames - 1 : 0;
}

bool Movie::stillPlaying_(const ResourceMovie* resource) const
{
    return m_resourceMovie.get() == resource && isCompile() && isActivate() && isPlay();
}

bool Movie::changed_(const ResourceMovie* resource) const
{
    return m_resourceMovie.get() != resource || !isCompile();
}

void Movie::updateForward_(float current)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    const uint32_t last = lastFrame_();
    // At or past the last frame (after a seek or an interval change past it) the run is over.
    if (m_currentFrame >= last)
    {
        end();
        return;
    }
    for (;;)
    {
        const uint32_t begin = m_currentFrame;
        bool atLast = false;
        while (m_frameTiming >= frameDuration)
        {
            m_frameTiming -= frameDuration;
            if (++m_currentFrame >= last)
            {
                atLast = true;
                break;
            }
        }
        if (!atLast)
        {
            if (m_currentFrame != begin)
            {
                updateForwardFrame_(current, begin, m_currentFrame);
                m_firstStep = false;
            }
            return;
        }
        updateForwardFrame_(current, begin, last);
        m_firstStep = false;
        // The pass called scripts: a movie they stopped, emptied or took away has nothing left to play.
        if (!stillPlaying_(resource))
        {
            return;
        }
        if (!getLoop() && --m_playIterator == 0)
        {
            m_currentFrame = last;
            end();
            return;
        }
        Animatable::setTiming(m_frameTiming + resource->getLoopSegment().x);
        updateAnimatablePlay_();
        m_firstStep = true;
        if (!stillPlaying_(resource))
        {
            return;
        }
    }
}

void Movie::updateBackward_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    if (m_currentFrame == 0)
    {
        end();
        return;
    }
    for (;;)
    {
        const uint32_t begin = m_currentFrame;
        bool atStart = false;
        while (m_frameTiming >= frameDuration)
        {
            m_frameTiming -= frameDuration;
            if (--m_currentFrame == 0)
            {
                atStart = true;
                break;
            }
        }
        if (!atStart)
        {
            if (m_currentFrame != begin)
            {
                updateBackwardFrame_(begin, m_currentFrame);
            }
            return;
        }
        updateBackwardFrame_(begin, 0);
        if (!stillPlaying_(resource))
        {
            return;
        }
        if (!getLoop() && --m_playIterator == 0)
        {
            m_currentFrame = 0;
            end();
            return;
        }
        Animatable::setTiming(resource->getDuration());
        if (!stillPlaying_(resource) || m_currentFrame == 0)
        {
            return;
        }
    }
}

// --- The passes over the layers ---

void Movie::applyFrame_(uint32_t state, const LayerNode& entry, const MovieKeyFrame& frame)
{
    Node* node = entry.node.get();
    node->setTransformation(frame.position, frame.anchorPoint, gx::vec3f(0.f, 0.f, 0.f), frame.scale,
                            frame.rotation);
    if ((state & MOVIE_LAYER_MOVIE) != 0)
    {
        node->setLocalAlpha(frame.opacity);
    }
    else
    {
        node->setPersonalAlpha(frame.opacity);
    }
    if ((state & MOVIE_LAYER_AUDIO) != 0 && entry.soundable != nullptr)
    {
        entry.soundable->setVolume(frame.volume);
    }
}

inline const Movie::LayerNode* Movie::layerEntry_(const MovieLayer& layer) const
{
    if (layer.index >= m_layerNodes.size())
    {
        return nullptr;
    }
    const LayerNode& entry = m_layerNodes[layer.index];
    return entry.node ? &entry : nullptr;
}

inline Movie::LayerTimes Movie::layerTimes_(size_t position, const MovieLayer& layer) const
{
    if (position < m_layerTimes.size())
    {
        return m_layerTimes[position];
    }
    const float frameDuration = m_resourceMovie.get()->getFrameDuration();
    return {movieFrameIndex(layer.in, frameDuration), movieFrameIndex(layer.out, frameDuration), layer.state,
            layer.index, nullptr};
}

inline bool Movie::applyLayerFrame_(const MovieFramePackLayer* keys, const MovieLayer& layer,
                                    const LayerNode& entry, uint32_t frameIndex)
{
    // The frames kept since the compile, read in place; anything else asks the resource, which logs a
    // frame that does not exist.
    if (keys != nullptr && (keys->immutable || frameIndex < keys->frames.size()))
    {
        applyFrame_(layer.state, entry, keys->immutable ? keys->immutableFrame : keys->frames[frameIndex]);
        return true;
    }
    MovieKeyFrame frame;
    if (!m_resourceMovie.get()->getFrame(layer, frameIndex, frame))
    {
        return false;
    }
    applyFrame_(layer.state, entry, frame);
    return true;
}

// A layer's stop, seek or play may run a script (a nested movie's or video's end, an internal object's
// show) that gives this movie another resource and so destroys the layer node: the node is held by a pass
// while it is called, so that it is parked instead of freed, and what is left of the call is skipped.

void Movie::setRemapTiming_(const MovieLayer& layer, const LayerNode& entry, uint32_t frameIndex)
{
    float time = 0.f;
    if (entry.animatable != nullptr && m_resourceMovie.get()->getTimeRemap(layer, frameIndex, time))
    {
        const Node::PassScope pass(entry.node.get());
        entry.animatable->setTiming(time);
    }
}

void Movie::restartLayer_(const LayerNode& entry, float time, float playTime)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const Node::PassScope pass(entry.node.get());
    Animatable* animatable = entry.animatable;
    if (animatable->isPlay())
    {
        animatable->stop();
        if (changed_(resource))
        {
            return;
        }
    }
    animatable->setTiming(time);
    if (changed_(resource))
    {
        return;
    }
    animatable->play(playTime);
}

void Movie::stopLayerAt_(const LayerNode& entry, float time)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const Node::PassScope pass(entry.node.get());
    Animatable* animatable = entry.animatable;
    if (animatable->isPlay())
    {
        animatable->stop();
        if (changed_(resource))
        {
            return;
        }
        animatable->setTiming(time);
    }
}

void Movie::updateForwardFrame_(float time, uint32_t begin, uint32_t end)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const std::vector<MovieLayer>& layers = resource->getLayers();
    for (size_t position = 0; position != layers.size(); ++position)
    {
        // What the step needs of most layers sits in the compact times; the record is read for the rest.
        const LayerTimes times = layerTimes_(position, layers[position]);
        if ((times.state & MOVIE_LAYER_SUB_MOVIE) != 0 || times.index >= m_layerNodes.size())
        {
            continue;
        }
        const LayerNode& entry = m_layerNodes[times.index];
        if (!entry.node)
        {
            continue;
        }
        if ((times.state & MOVIE_LAYER_NODE) != 0)
        {
            // Most layers of most steps are inside their life and only posed, which calls no script.
            const MovieFramePackLayer* keys = times.keys;
            const uint32_t frame = end - times.in;
            if (times.in <= begin && end < times.out && keys != nullptr && entry.animatable == nullptr &&
                (keys->immutable || frame < keys->frames.size()))
            {
                applyFrame_(times.state, entry, keys->immutable ? keys->immutableFrame : keys->frames[frame]);
                continue;
            }
            updateForwardFrameNode_(times, layers[position], entry, begin, end);
        }
        else if ((times.state & MOVIE_LAYER_EVENT) != 0)
        {
            static_cast<MovieNodeExtra*>(entry.node.get())
                ->movieForwardUpdate(time, begin, end, layers[position], m_firstStep);
        }
        // A layer node or an event's script may have replaced the movie's resource or left it.
        if (changed_(resource))
        {
            return;
        }
    }
}

void Movie::updateForwardFrameNode_(const LayerTimes& times, const MovieLayer& layer, const LayerNode& entry,
                                    uint32_t begin, uint32_t end)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    const uint32_t in = times.in;
    const uint32_t out = times.out;
    Node* node = entry.node.get();
    if (out < begin || end < in)
    {
        return;
    }
    if (begin < in)
    {
        if (end >= out)
        {
            // Its whole life lies inside this step: never shown.
            return;
        }
        // Enters.
        if (!applyLayerFrame_(times.keys, layer, entry, end - in))
        {
            return;
        }
        node->localHide(false);
        // The show may have run a script (an internal object's handler).
        if (changed_(resource) || entry.animatable == nullptr)
        {
            return;
        }
        if (layer.timeRemap)
        {
            setRemapTiming_(layer, entry, end - in);
        }
        else
        {
            restartLayer_(entry, frameDuration * static_cast<float>(end - in), getTiming());
        }
        return;
    }
    if (out <= end)
    {
        if (begin < out)
        {
            // Leaves.
            node->localHide(true);
            if (changed_(resource) || entry.animatable == nullptr)
            {
                return;
            }
            if (layer.timeRemap)
            {
                setRemapTiming_(layer, entry, out - in);
            }
            else
            {
                stopLayerAt_(entry, frameDuration * static_cast<float>(out - in));
            }
        }
        return;
    }
    // Inside its life.
    if (!applyLayerFrame_(times.keys, layer, entry, end - in))
    {
        return;
    }
    if (entry.animatable != nullptr && layer.timeRemap)
    {
        setRemapTiming_(layer, entry, end - in);
    }
}

void Movie::updateBackwardFrame_(uint32_t begin, uint32_t end)
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    const std::vector<MovieLayer>& layers = resource->getLayers();
    for (size_t position = 0; position != layers.size(); ++position)
    {
        const MovieLayer& layer = layers[position];
        if ((layer.state & MOVIE_LAYER_SUB_MOVIE) != 0)
        {
            continue;
        }
        const LayerNode* entry = layerEntry_(layer);
        const LayerTimes times = layerTimes_(position, layer);
        const uint32_t in = times.in;
        const uint32_t out = times.out;
        const MovieFramePackLayer* keys = times.keys;
        if (entry == nullptr || end > out || in > begin)
        {
            continue;
        }
        Node* node = entry->node.get();
        if (begin >= out && end > in)
        {
            // Enters from its end.
            if (!applyLayerFrame_(keys, layer, *entry, end - in))
            {
                continue;
            }
            node->localHide(false);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
            if (entry->animatable != nullptr)
            {
                restartLayer_(*entry, frameDuration * static_cast<float>(end - in), getPlayTiming());
            }
        }
        else if (out >= begin && end <= in && in < begin)
        {
            // Leaves through its start.
            node->localHide(true);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
            if (entry->animatable != nullptr)
            {
                stopLayerAt_(*entry, frameDuration * static_cast<float>(out - in));
            }
        }
        else if (begin < out && in < end)
        {
            applyLayerFrame_(keys, layer, *entry, end - in);
        }
        if (changed_(resource))
        {
            return;
        }
    }
}

void Movie::updateTiming_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    const uint32_t frame = m_currentFrame;
    const std::vector<MovieLayer>& layers = resource->getLayers();
    for (size_t position = 0; position != layers.size(); ++position)
    {
        const MovieLayer& layer = layers[position];
        const LayerNode* entry = layerEntry_(layer);
        if (entry == nullptr)
        {
            continue;
        }
        const LayerTimes times = layerTimes_(position, layer);
        const uint32_t in = times.in;
        const uint32_t out = times.out;
        const MovieFramePackLayer* keys = times.keys;
        Node* node = entry->node.get();
        if (frame < in || frame >= out)
        {
            node->localHide(true);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
        }
        else if (applyLayerFrame_(keys, layer, *entry, frame - in))
        {
            node->localHide(false);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
            if (entry->animatable != nullptr)
            {
                if (layer.timeRemap)
                {
                    setRemapTiming_(layer, *entry, frame - in);
                }
                else
                {
                    const Node::PassScope pass(node);
                    entry->animatable->setTiming(frameDuration * static_cast<float>(frame - in) +
                                                 m_frameTiming);
                }
            }
        }
        if (changed_(resource))
        {
            return;
        }
    }
}

void Movie::updateAnimatablePlay_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const float frameDuration = resource->getFrameDuration();
    const uint32_t frame = m_currentFrame;
    const std::vector<MovieLayer>& layers = resource->getLayers();
    for (size_t position = 0; position != layers.size(); ++position)
    {
        const MovieLayer& layer = layers[position];
        if ((layer.state & MOVIE_LAYER_SUB_MOVIE) != 0)
        {
            continue;
        }
        const LayerNode* entry = layerEntry_(layer);
        const LayerTimes times = layerTimes_(position, layer);
        const uint32_t in = times.in;
        const uint32_t out = times.out;
        const MovieFramePackLayer* keys = times.keys;
        if (entry == nullptr || frame < in || out < frame)
        {
            continue;
        }
        Node* node = entry->node.get();
        if (frame == out)
        {
            node->localHide(true);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
            if (entry->animatable != nullptr)
            {
                if (layer.timeRemap)
                {
                    setRemapTiming_(layer, *entry, out - in);
                }
                else
                {
                    stopLayerAt_(*entry, frameDuration * static_cast<float>(out - in));
                }
            }
        }
        else
        {
            if (!applyLayerFrame_(keys, layer, *entry, frame - in))
            {
                return;
            }
            node->localHide(false);
            // The hide or show may have run a script (an internal object's handler).
            if (changed_(resource))
            {
                return;
            }
            if (entry->animatable != nullptr)
            {
                if (layer.timeRemap)
                {
                    setRemapTiming_(layer, *entry, frame - in);
                }
                else
                {
                    restartLayer_(*entry, frameDuration * static_cast<float>(frame - in), getTiming());
                }
            }
        }
        if (changed_(resource))
        {
            return;
        }
    }
}
} // namespace Ostrel
