#pragma once

#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"

#include <cmath>
#include <type_traits>

namespace Ostrel
{
// Below this a duration (seconds), a distance or a speed counts as none: the value jumps to its end.
inline constexpr float ValueInterpolatorEpsilon = 0.00001f;

namespace Detail
{
// How far apart two values are, for the test that a change is worth running. Colours have no such test:
// a fade to the colour a node already has still runs its whole time.
inline float valueDistance(float a, float b)
{
    return std::fabs(b - a);
}
inline float valueDistance(const gx::vec2f& a, const gx::vec2f& b)
{
    return gx::length(b - a);
}
inline float valueDistance(const gx::vec3f& a, const gx::vec3f& b)
{
    return gx::length(b - a);
}
inline float valueDistance(const gx::vec4f& a, const gx::vec4f& b)
{
    return gx::length(b - a);
}
template <class T> constexpr bool hasDistance = !std::is_same_v<T, ColourValue>;

// The value of no size (a colour's default is opaque white, so it is spelled out).
template <class T> T zeroValue()
{
    if constexpr (std::is_same_v<T, ColourValue>)
    {
        return ColourValue(0.f, 0.f, 0.f, 0.f);
    }
    else
    {
        return T{};
    }
}
} // namespace Detail

// A value driven from a start value to an end value over a time (milliseconds), one step at a time. The
// kinds differ only in the curve between the two; every kind gives exactly the end value on the step that
// passes the time, whatever the overshoot, and finishes there.
template <class T> class ValueInterpolator
{
public:
    ValueInterpolator() = default;
    ValueInterpolator(const ValueInterpolator&) = delete;
    ValueInterpolator& operator=(const ValueInterpolator&) = delete;

    // Steps by `timing` milliseconds and gives the value at the new time; true when it has finished (the
    // value is then the end value). One that is not started gives the end value and finishes at once.
    virtual bool update(float timing, T& out) = 0;

    // Marks it not started: its next step gives the end value and finishes.
    void stop() { m_started = false; }

    bool isStarted() const { return m_started; }
    float getTiming() const { return m_timing; }
    const T& getStartValue() const { return m_start; }
    const T& getEndValue() const { return m_end; }
    const T& getPreviousValue() const { return m_prev; }
    // The change of the last step.
    const T& getDelta() const { return m_delta; }
    float getTime() const { return m_time; }

protected:
    ~ValueInterpolator() = default;

    // Starts over at `from` towards `to` in `seconds`: started only when the duration and, but for
    // colours, the distance from `from` to `to` are at least the epsilon. Answers whether it started (the
    // caller then sets up the kind's own values).
    bool start_(const T& from, const T& to, float seconds)
    {
        m_timing = 0.f;
        m_start = from;
        m_end = to;
        m_prev = from;
        m_delta = Detail::zeroValue<T>();
        m_time = seconds * 1000.f;
        bool started = seconds >= ValueInterpolatorEpsilon;
        if constexpr (Detail::hasDistance<T>)
        {
            started = started && Detail::valueDistance(from, to) >= ValueInterpolatorEpsilon;
        }
        m_started = started;
        return started;
    }

    // One step, the kind's curve given as the value at a time of the run.
    template <class F> bool step_(float timing, T& out, const F& valueAt)
    {
        if (!m_started)
        {
            out = m_end;
            return true;
        }
        const float t = m_timing + timing;
        if (t > m_time)
        {
            m_time = 0.f;
            m_timing = 0.f;
            m_started = false;
            out = m_end;
            m_delta = m_end - m_prev;
            return true;
        }
        m_timing = t;
        out = valueAt(t);
        m_delta = out - m_prev;
        m_prev = out;
        return false;
    }

    bool m_started = false;
    float m_timing = 0.f;
    T m_start = Detail::zeroValue<T>();
    T m_end = Detail::zeroValue<T>();
    T m_prev = Detail::zeroValue<T>();
    T m_delta = Detail::zeroValue<T>();
    float m_time = 0.f;
};

// start + t · (end − start) / time.
template <class T> class ValueInterpolatorLinear final : public ValueInterpolator<T>
{
public:
    void start(const T& from, const T& to, float seconds)
    {
        m_invTime = this->start_(from, to, seconds) ? 1.f / this->m_time : 0.f;
    }

    bool update(float timing, T& out) override
    {
        return this->step_(timing, out,
                           [this](float t)
                           { return this->m_start + (this->m_end - this->m_start) * m_invTime * t; });
    }

private:
    float m_invTime = 0.f;
};

// start + V · t + a · t² / 2, with a chosen so that the value reaches the end at the time: leaves with
// the given start speed V (per millisecond) and arrives on time.
template <class T> class ValueInterpolatorQuadratic final : public ValueInterpolator<T>
{
public:
    void start(const T& from, const T& to, const T& speed, float seconds)
    {
        m_speed = speed;
        if (this->start_(from, to, seconds))
        {
            const float time = this->m_time;
            m_acceleration = (to - from - speed * time) * (2.f / (time * time));
        }
        else
        {
            m_acceleration = Detail::zeroValue<T>();
        }
    }

    bool update(float timing, T& out) override
    {
        return this->step_(timing, out,
                           [this](float t)
                           { return this->m_start + m_speed * t + m_acceleration * (t * t * 0.5f); });
    }

    const T& getSpeed() const { return m_speed; }
    const T& getAcceleration() const { return m_acceleration; }

private:
    T m_speed{};
    T m_acceleration{};
};

// The Bézier curve of the start, one control point and the end: u² · start + 2 · s · u · P1 + s² · end,
// with s the part of the time run and u = 1 − s.
template <class T> class ValueInterpolatorQuadraticBezier final : public ValueInterpolator<T>
{
public:
    void start(const T& from, const T& to, const T& control, float seconds)
    {
        m_control = control;
        this->start_(from, to, seconds);
    }

    bool update(float timing, T& out) override
    {
        return this->step_(timing, out,
                           [this](float t)
                           {
                               const float s = t / this->m_time;
                               const float u = 1.f - s;
                               return this->m_start * (u * u) + m_control * (2.f * s * u) +
                                      this->m_end * (s * s);
                           });
    }

private:
    T m_control{};
};

// The Bézier curve of the start, two control points and the end:
// u³ · start + 3 · s · u² · P1 + 3 · s² · u · P2 + s³ · end.
template <class T> class ValueInterpolatorCubicBezier final : public ValueInterpolator<T>
{
public:
    void start(const T& from, const T& to, const T& control1, const T& control2, float seconds)
    {
        m_control1 = control1;
        m_control2 = control2;
        this->start_(from, to, seconds);
    }

    bool update(float timing, T& out) override
    {
        return this->step_(timing, out,
                           [this](float t)
                           {
                               const float s = t / this->m_time;
                               const float u = 1.f - s;
                               return this->m_start * (u * u * u) + m_control1 * (3.f * s * u * u) +
                                      m_control2 * (3.f * s * s * u) + this->m_end * (s * s * s);
                           });
    }

private:
    T m_control1{};
    T m_control2{};
};

// A value that moves on at a speed for as long as it runs: it never finishes by itself.
template <class T> class ValueAccumulator
{
public:
    ValueAccumulator() = default;
    ValueAccumulator(const ValueAccumulator&) = delete;
    ValueAccumulator& operator=(const ValueAccumulator&) = delete;

    // Steps by `timing` milliseconds; true (finished) only when it is not started.
    virtual bool update(float timing, T& out) = 0;

protected:
    ~ValueAccumulator() = default;
};

// position += step · speed, the speed per millisecond being the given speed along the given direction.
template <class T> class ValueAccumulateLinear final : public ValueAccumulator<T>
{
public:
    // Started only when the speed and the direction's length are at least the epsilon; one that is not
    // gives its start position at the first step and finishes.
    void start(const T& position, float speed, const T& direction)
    {
        m_timing = 0.f;
        m_position = position;
        m_speed = direction * speed;
        m_started = speed >= ValueInterpolatorEpsilon &&
                    Detail::valueDistance(Detail::zeroValue<T>(), direction) >= ValueInterpolatorEpsilon;
    }

    void stop() { m_started = false; }

    bool update(float timing, T& out) override
    {
        if (!m_started)
        {
            out = m_position;
            return true;
        }
        m_timing += timing;
        m_position += m_speed * timing;
        out = m_position;
        return false;
    }

    bool isStarted() const { return m_started; }
    float getTiming() const { return m_timing; }
    const T& getPosition() const { return m_position; }
    const T& getSpeed() const { return m_speed; }

private:
    bool m_started = false;
    float m_timing = 0.f;
    T m_position{};
    T m_speed{};
};
} // namespace Ostrel
