// The holder itself, random numbers, float and angle math, polygons and boxes, and the clocks.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/HelperScriptMethod.h"

#include "Kernel/Core/ShuffleRandom.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Platform/TimerInterface.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptHelperMath.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Ostrel
{
namespace
{
// A new draw in [0, 1) in steps of 1/32768: the top 15 bits of the engine's 32-bit generator, so the
// unit of the draw is the one scripts were written against.
float randomUnit_()
{
    return static_cast<float>(shuffleRandom() >> 17) * (1.f / 32768.f);
}

// Truncation toward zero of a float that fits an int; values out of range (and NaN) answer the nearest
// end (0 for NaN) rather than an undefined conversion.
int toInt_(float value)
{
    if (!(value == value))
    {
        return 0;
    }
    if (value >= 2147483648.f)
    {
        return INT32_MAX;
    }
    if (value <= -2147483648.f)
    {
        return INT32_MIN;
    }
    return static_cast<int>(value);
}
// The functions of the single-precision argument are evaluated in double precision and rounded once, so
// each answers the float nearest to the true value (the float library functions may be one unit off).
float roundToFloat_(double value)
{
    return static_cast<float>(value);
}
} // namespace

int HelperScriptMethod::s_rand(int n)
{
    return toInt_(static_cast<float>(n) * randomUnit_());
}

int HelperScriptMethod::s_randf(float x)
{
    return toInt_(randomUnit_() * x);
}

int HelperScriptMethod::s_range_rand(int a, int b)
{
    if (b < a)
    {
        return a;
    }
    // The width in 64 bits: the ends of the int range are apart by more than an int holds.
    const int64_t width = static_cast<int64_t>(b) - static_cast<int64_t>(a);
    return toInt_(static_cast<float>(a) + static_cast<float>(width) * randomUnit_());
}

int HelperScriptMethod::s_range_randf(float a, float b)
{
    if (a > b)
    {
        return toInt_(a);
    }
    return toInt_(a + randomUnit_() * (b - a));
}

float HelperScriptMethod::s_sqrtf(float x)
{
    return std::sqrt(x);
}

float HelperScriptMethod::s_absf(float x)
{
    return std::fabs(x);
}

float HelperScriptMethod::s_cosf(float x)
{
    return roundToFloat_(std::cos(static_cast<double>(x)));
}

float HelperScriptMethod::s_sinf(float x)
{
    return roundToFloat_(std::sin(static_cast<double>(x)));
}

float HelperScriptMethod::s_tanf(float x)
{
    return roundToFloat_(std::tan(static_cast<double>(x)));
}

float HelperScriptMethod::s_acosf(float x)
{
    return roundToFloat_(std::acos(static_cast<double>(x)));
}

float HelperScriptMethod::s_atanf(float x)
{
    return roundToFloat_(std::atan(static_cast<double>(x)));
}

gx::vec2f HelperScriptMethod::s_direction(const gx::vec2f& from, const gx::vec2f& to)
{
    const gx::vec2f d = to - from;
    return d * (1.f / gx::length(d));
}

gx::vec2f HelperScriptMethod::s_norm_v2(const gx::vec2f& v)
{
    return v * (1.f / gx::length(v));
}

float HelperScriptMethod::s_angle_between_two_vectors(const gx::vec2f& a, const gx::vec2f& b)
{
    return std::acos(gx::dot(a / gx::length(a), b / gx::length(b)));
}

PyObject* HelperScriptMethod::s_angle_correct_interpolate_from_to(float from, float to)
{
    float m = 0.f;
    float n = 0.f;
    HelperMath::angleCorrectInterpolate(from, to, m, n);
    return Sapline::build_value("(ff)", static_cast<double>(m), static_cast<double>(n));
}

gx::vec2f HelperScriptMethod::s_projectionPointToLine(const gx::vec2f& point, const gx::vec2f& a,
                                                      const gx::vec2f& b)
{
    const gx::vec2f d = b - a;
    if (gx::dot(d, d) < 0.0001f)
    {
        return a;
    }
    const float length = gx::length(d);
    const gx::vec2f unit = d / length;
    const float along = std::clamp(gx::dot(unit, point - a), 0.f, length);
    return a + unit * along;
}

bool HelperScriptMethod::s_isPointInsidePolygon(const gx::vec2f& point, const Polygon& polygon)
{
    // Inside or on the border; the copy is closed and oriented the way the tests expect.
    Polygon corrected = polygon;
    boost::geometry::correct(corrected);
    if (corrected.outer().empty())
    {
        return false;
    }
    return boost::geometry::intersects(point, corrected);
}

bool HelperScriptMethod::s_intersectsBoxes(const gx::vec2f& aMin, const gx::vec2f& aMax,
                                           const gx::vec2f& bMin, const gx::vec2f& bMax)
{
    return bMin.x <= aMax.x && aMin.x <= bMax.x && bMin.y <= aMax.y && aMin.y <= bMax.y;
}

PyObject* HelperScriptMethod::s_getPolygonPoints(const Polygon& polygon)
{
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        return nullptr;
    }
    for (const gx::vec2f& point : polygon.outer())
    {
        PyObject* item = nullptr;
        try
        {
            // A point that does not convert fails the call with the binding layer's error.
            item = Sapline::ptr(point);
        }
        catch (const Sapline::Sapline_exception&)
        {
            Py_DECREF(list);
            throw;
        }
        const bool appended = Sapline::list_appenditem(list, item);
        Py_DECREF(item);
        if (!appended)
        {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

unsigned long HelperScriptMethod::s_getTimeMs()
{
    PlatformInterface* platform = need<PlatformInterface>("getTimeMs");
    TimerInterface* timer = platform != nullptr ? platform->getTimer() : nullptr;
    if (timer == nullptr)
    {
        if (platform != nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("getTimeMs: the platform has no timer");
        }
        return 0;
    }
    return timer->getMilliseconds();
}

unsigned long HelperScriptMethod::s_getTime()
{
    return s_getTimeMs() / 1000;
}

uint32_t HelperScriptMethod::s_getDate()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

std::string HelperScriptMethod::s_getTimeString()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
    {
        return std::string();
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
} // namespace Ostrel
