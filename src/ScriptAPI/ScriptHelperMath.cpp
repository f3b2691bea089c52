/*
 * Computes angles and small 2D vector results without any shared state. `angleLength` and
 * `angleCorrectInterpolate` first pass both angles through `angleNorm`, then compare the direct
 * way with the way across the full turn; `angleDeltaDeg` wraps degrees by itself.
 */
#include "ScriptAPI/ScriptHelperMath.h"

#include <cmath>

namespace Ostrel::HelperMath
{
float angleNorm(float angle)
{
    if (angle < 0.f)
    {
        angle = angle - std::floor(angle / TwoPi) * TwoPi;
    }
    // 7 becomes 7 − 2·2π ≈ −5.57, because 7 / 2π ≈ 1.11 is rounded up to 2. Exactly 2π stays as it
    // is.
    if (angle > TwoPi)
    {
        angle = angle - std::ceil(angle / TwoPi) * TwoPi;
    }
    return angle;
}

float angleDeltaDeg(float a, float b)
{
    float delta = a - b;
    if (delta >= 360.f || delta < 0.f)
    {
        // For a = 10 and b = 350, −340 becomes 20; with the two swapped, 340 stays here and
        // becomes −20 below.
        delta = delta - std::floor(delta / 360.f) * 360.f;
    }
    if (delta > 180.f)
    {
        delta -= 360.f;
    }
    return delta;
}

float angleLength(float a, float b)
{
    const float m = angleNorm(a);
    const float n = angleNorm(b);
    if (m < n)
    {
        return n - m > m + TwoPi - n ? n - TwoPi - m : n - m;
    }
    return m - n > n + TwoPi - m ? n + TwoPi - m : n - m;
}

void angleCorrectInterpolate(float from, float to, float& outFrom, float& outTo)
{
    const float m = angleNorm(from);
    float n = angleNorm(to);
    if (!(n > m))
    {
        // From 6 to 0.5 the direct way is 5.5 and the way across 2π about 0.78, so `n` becomes
        // about 6.78.
        if (m - n > n + TwoPi - m)
        {
            n += TwoPi;
        }
    }
    else if (n - m > m + TwoPi - n)
    {
        n -= TwoPi;
    }
    outFrom = m;
    outTo = n;
}

float signedAngle(const gx::vec2f& v)
{
    const float length = gx::length(v);
    if (length < 0.00001f)
    {
        return 0.f;
    }
    const float k = v.x / length;
    float angle = 0.f;
    // Rounding can push `k` slightly outside [−1, 1], where `acos` gives NaN; from 1 upwards the
    // angle stays 0.
    if (k <= -1.f)
    {
        angle = 3.14159265f;
    }
    else if (k < 1.f)
    {
        angle = std::acos(k);
    }
    return v.y < 0.f ? -angle : angle;
}

float lengthV2V2(const gx::vec2f& a, const gx::vec2f& b)
{
    return gx::length(a - b);
}

float sqrLengthV2V2(const gx::vec2f& a, const gx::vec2f& b)
{
    const gx::vec2f d = a - b;
    return gx::dot(d, d);
}

gx::vec2f perp(const gx::vec2f& v)
{
    return gx::vec2f(-v.y, v.x);
}

gx::vec2f perpLeft(const gx::vec2f& v)
{
    return gx::vec2f(v.y, -v.x);
}
} // namespace Ostrel::HelperMath
