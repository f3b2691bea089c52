/*
 * Wraps the play state around virtual hooks: play asks its hook first and commits only on success,
 * while stop and end commit first, so their hooks already find the run over.
 */
#include "Nodes/Animatable.h"

namespace Ostrel
{
uint32_t Animatable::play(float time)
{
    m_playTiming = time;
    // A refused restart leaves m_play set: the earlier run goes on under its old id.
    const bool started = m_play ? this->_restart(time, m_playId) : this->_play(time);
    if (!started)
    {
        return 0;
    }
    m_play = true;
    // From a fresh state the first run gets 1; restarting it passes 1 to the hook and answers 2.
    return ++m_playId;
}

bool Animatable::stop()
{
    if (!m_play)
    {
        return false;
    }
    m_playTiming = 0.f;
    m_play = false;
    this->_stop(m_playId);
    return true;
}

void Animatable::end()
{
    if (!m_play)
    {
        return;
    }
    // Cleared before the hook, so a play made inside it starts a new run that nothing here clears
    // afterwards.
    m_play = false;
    this->_end(m_playId);
}

bool Animatable::interrupt()
{
    if (!m_play)
    {
        return false;
    }
    return this->_interrupt(m_playId);
}

void Animatable::setLoop(bool loop)
{
    m_loop = loop;
    this->_setLoop(loop);
}

void Animatable::setSpeedFactor(float factor)
{
    m_speedFactor = factor;
    this->_setSpeedFactor(factor);
}

void Animatable::setReverse(bool reverse)
{
    m_reverse = reverse;
    this->_setReverse(reverse);
}

void Animatable::setTiming(float timing)
{
    // Start interval 100, begin 50 and timing 20 seek to 170.
    this->_setTiming(m_startInterval + m_intervalBegin + timing);
}

float Animatable::getTiming() const
{
    return this->_getTiming();
}

void Animatable::setFirstFrame()
{
    if (m_reverse)
    {
        this->_setLastFrame();
    }
    else
    {
        this->_setFirstFrame();
    }
}

void Animatable::setLastFrame()
{
    if (m_reverse)
    {
        this->_setFirstFrame();
    }
    else
    {
        this->_setLastFrame();
    }
}

void Animatable::setInterval(float begin, float end)
{
    // Only stored; the position moves at the next seek.
    m_intervalBegin = begin;
    m_intervalEnd = end;
}

void Animatable::_setLoop(bool) {}
void Animatable::_setTiming(float) {}
float Animatable::_getTiming() const
{
    return 0.f;
}
void Animatable::_setSpeedFactor(float) {}
void Animatable::_setFirstFrame() {}
void Animatable::_setLastFrame() {}
void Animatable::_setReverse(bool) {}
} // namespace Ostrel
