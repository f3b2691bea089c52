#pragma once

#include <cstdint>

namespace Ostrel
{
// The play state of a node that plays something over time (animations, movies, videos, emitters). It
// keeps the state and the id of the current run, and turns the commands into calls of the hooks the
// playing class implements; the class advances its playback in its own update and calls `end` when a run
// finishes. Every successful `play` gives a new id, so a handler told the id of an ended run can tell it
// from the current one.
class Animatable
{
public:
    Animatable() = default;
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;

    // Keeps the time; `_play` when stopped, `_restart` with the current id when playing. A refusal answers
    // 0 and changes nothing else; otherwise the run is playing under the next id, which is answered.
    uint32_t play(float time);
    // False when stopped; otherwise the play timing goes back to 0, the run stops and `_stop` hears its id.
    bool stop();
    // When playing: the run stops and `_end` hears its id.
    void end();
    // When playing, the answer of `_interrupt` with the id (the run keeps playing until it ends); false
    // otherwise.
    bool interrupt();

    void setLoop(bool loop);
    bool getLoop() const { return m_loop; }
    void setSpeedFactor(float factor);
    float getSpeedFactor() const { return m_speedFactor; }
    void setReverse(bool reverse);
    bool getReverse() const { return m_reverse; }

    // Seeks to the time past the start interval and the interval's begin.
    void setTiming(float timing);
    float getTiming() const;
    // The first frame, or the last when reversed; `setLastFrame` the other way round.
    void setFirstFrame();
    void setLastFrame();

    void setInterval(float begin, float end);
    float getIntervalBegin() const { return m_intervalBegin; }
    float getIntervalEnd() const { return m_intervalEnd; }
    void setStartInterval(float startInterval) { m_startInterval = startInterval; }
    float getStartInterval() const { return m_startInterval; }
    void setPlayCount(uint32_t count) { m_playCount = count; }
    uint32_t getPlayCount() const { return m_playCount; }
    void setStretch(float stretch) { m_stretch = stretch; }
    float getStretch() const { return m_stretch; }

    bool isPlay() const { return m_play; }
    uint32_t getPlayId() const { return m_playId; }
    float getPlayTiming() const { return m_playTiming; }

protected:
    ~Animatable() = default;

    // Ends the run without a hook: for a class whose release takes away what it plays.
    void clearPlay_() { m_play = false; }

    // --- Hooks of the playing classes, in table order. ---
    virtual void _setLoop(bool loop);
    virtual void _setTiming(float timing);
    virtual float _getTiming() const;
    virtual void _setSpeedFactor(float factor);
    virtual void _setFirstFrame();
    virtual void _setLastFrame();
    virtual void _setReverse(bool reverse);
    virtual bool _play(float time) = 0;
    virtual bool _restart(float time, uint32_t playId) = 0;
    virtual void _stop(uint32_t playId) = 0;
    virtual void _end(uint32_t playId) = 0;
    virtual bool _interrupt(uint32_t playId) = 0;

private:
    uint32_t m_playId = 0;
    float m_playTiming = 0.f;
    float m_speedFactor = 1.f;
    float m_startInterval = 0.f;
    float m_intervalBegin = 0.f;
    // Negative: to the natural end.
    float m_intervalEnd = -1.f;
    uint32_t m_playCount = 1;
    float m_stretch = 1.f;
    bool m_play = false;
    bool m_loop = false;
    bool m_reverse = false;
};
} // namespace Ostrel
