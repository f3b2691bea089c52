#pragma once

#include <cstdint>

namespace Ostrel
{
// A colour of four float components with a cached packed ARGB word. The packed word is recomputed on demand
// after a component changes; `isIdentity` tells that the colour is known to be opaque white.
class ColourValue
{
public:
    ColourValue() = default;
    // The given components; the packed word is computed on the next `getAsARGB`.
    ColourValue(float r, float g, float b, float a);

    float getA() const { return m_a; }
    float getR() const { return m_r; }
    float getG() const { return m_g; }
    float getB() const { return m_b; }

    void setA(float a);
    void setR(float r);
    void setG(float g);
    void setB(float b);

    // Alpha in the top byte, then red, green and blue in the low byte.
    void setAsARGB(uint32_t argb);
    uint32_t getAsARGB() const;

    bool isIdentity() const { return m_identity; }

    // Compares the four components as floats (a NaN component makes colours unequal).
    bool operator==(const ColourValue& other) const;
    bool operator!=(const ColourValue& other) const { return !(*this == other); }

private:
    void updateARGB_() const;

private:
    float m_r = 1.f;
    float m_g = 1.f;
    float m_b = 1.f;
    float m_a = 1.f;
    mutable uint32_t m_argb = 0xFFFFFFFFu;
    mutable bool m_dirty = false;
    mutable bool m_identity = true;
};

// Component-wise product; the result is never marked as identity and its packed word is recomputed.
inline ColourValue operator*(const ColourValue& a, const ColourValue& b)
{
    return ColourValue(a.getR() * b.getR(), a.getG() * b.getG(), a.getB() * b.getB(), a.getA() * b.getA());
}

// Component-wise sum, difference and scaling (the colour fades run over them); as with the product, the
// result is never marked as identity.
inline ColourValue operator+(const ColourValue& a, const ColourValue& b)
{
    return ColourValue(a.getR() + b.getR(), a.getG() + b.getG(), a.getB() + b.getB(), a.getA() + b.getA());
}
inline ColourValue operator-(const ColourValue& a, const ColourValue& b)
{
    return ColourValue(a.getR() - b.getR(), a.getG() - b.getG(), a.getB() - b.getB(), a.getA() - b.getA());
}
inline ColourValue operator*(const ColourValue& a, float s)
{
    return ColourValue(a.getR() * s, a.getG() * s, a.getB() * s, a.getA() * s);
}
inline ColourValue operator*(float s, const ColourValue& a)
{
    return a * s;
}
} // namespace Ostrel
