#pragma once

// The angle and vector math of the helper functions, in single precision: the plain functions the helper
// API binds as module functions, and the angle normalisation they share with the holder's functions.

#include "Kernel/Values/Math.h"

namespace Ostrel::HelperMath
{
// 2π in single precision.
inline constexpr float TwoPi = 6.2831855f;

// A negative angle is brought into [0, 2π); then an angle above 2π is brought down by whole turns
// rounded up, so such an angle lands in (−2π, 0]: scripts rely on both ranges.
float angleNorm(float angle);
// a − b in degrees, within (−180, 180].
float angleDeltaDeg(float a, float b);
// The signed turn from a to b the shorter way round, both normalised first.
float angleLength(float a, float b);
// Both angles normalised, the second moved by a whole turn when that makes the way from the first
// shorter.
void angleCorrectInterpolate(float from, float to, float& outFrom, float& outTo);
// The angle of the vector against the x axis in (−π, π]; 0 for a vector shorter than 0.00001.
float signedAngle(const gx::vec2f& v);

float lengthV2V2(const gx::vec2f& a, const gx::vec2f& b);
float sqrLengthV2V2(const gx::vec2f& a, const gx::vec2f& b);
// (−y, x) and (y, −x).
gx::vec2f perp(const gx::vec2f& v);
gx::vec2f perpLeft(const gx::vec2f& v);
} // namespace Ostrel::HelperMath
