#pragma once

#include "Kernel/Values/Math.h"

#include <cstdint>

namespace Ostrel
{
// A size in pixels: width, then height.
class Resolution
{
public:
    Resolution() = default;
    Resolution(uint32_t width, uint32_t height) : m_width(width), m_height(height) {}

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    void setWidth(uint32_t width) { m_width = width; }
    void setHeight(uint32_t height) { m_height = height; }

    // Width over height; the quotient of the exact values, rounded once to float.
    float getAspectRatio() const;

    bool operator==(const Resolution& other) const
    {
        return m_width == other.m_width && m_height == other.m_height;
    }
    bool operator!=(const Resolution& other) const { return !(*this == other); }

    // (first.width / second.width, first.height / second.height).
    static gx::vec2f calcScale(const Resolution& first, const Resolution& second);

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};
} // namespace Ostrel
