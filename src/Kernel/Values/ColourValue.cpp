#include "Kernel/Values/ColourValue.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// component * 255 truncated toward zero to an integer, of which the low 8 bits are kept: values outside
// 0..1 wrap instead of saturating (1.5 gives 126, -0.5 gives 0x81). A product that is NaN or too large for
// a 32-bit integer gives 0, as the processor's truncating conversion does, rather than an undefined cast.
uint32_t packComponent(float component)
{
    const float scaled = component * 255.f;
    if (!(std::fabs(scaled) < 2147483648.f))
    {
        return 0;
    }
    const int32_t truncated = static_cast<int32_t>(scaled);
    return static_cast<uint32_t>(truncated) & 0xFFu;
}
} // namespace

ColourValue::ColourValue(float r, float g, float b, float a)
    : m_r(r), m_g(g), m_b(b), m_a(a), m_argb(0), m_dirty(true), m_identity(false)
{
}

void ColourValue::setA(float a)
{
    m_a = a;
    m_dirty = true;
    m_identity = false;
}

void ColourValue::setR(float r)
{
    m_r = r;
    m_dirty = true;
    m_identity = false;
}

void ColourValue::setG(float g)
{
    m_g = g;
    m_dirty = true;
    m_identity = false;
}

void ColourValue::setB(float b)
{
    m_b = b;
    m_dirty = true;
    m_identity = false;
}

void ColourValue::setAsARGB(uint32_t argb)
{
    m_argb = argb;
    m_dirty = false;
    if (argb == 0xFFFFFFFFu)
    {
        m_r = m_g = m_b = m_a = 1.f;
        m_identity = true;
        return;
    }
    m_identity = false;
    m_a = static_cast<float>((argb >> 24) & 0xFFu) / 255.f;
    m_r = static_cast<float>((argb >> 16) & 0xFFu) / 255.f;
    m_g = static_cast<float>((argb >> 8) & 0xFFu) / 255.f;
    m_b = static_cast<float>(argb & 0xFFu) / 255.f;
}

uint32_t ColourValue::getAsARGB() const
{
    if (m_dirty)
    {
        updateARGB_();
    }
    return m_argb;
}

void ColourValue::updateARGB_() const
{
    m_argb = (packComponent(m_a) << 24) | (packComponent(m_r) << 16) | (packComponent(m_g) << 8) |
             packComponent(m_b);
    m_dirty = false;
    if (m_argb == 0xFFFFFFFFu)
    {
        m_identity = true;
    }
}

bool ColourValue::operator==(const ColourValue& other) const
{
    return m_r == other.m_r && m_g == other.m_g && m_b == other.m_b && m_a == other.m_a;
}
} // namespace Ostrel
