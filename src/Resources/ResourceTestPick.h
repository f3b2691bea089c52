#pragma once

#include "Kernel/Values/Math.h"
#include "Resources/ResourceReference.h"

#include <cstdint>

namespace Ostrel
{
// A resource that answers whether a point, or a circle around a point, covers an opaque pixel of a
// coverage mask. Coordinates are mask pixels; the alpha test is the coverage (0 to 1) a byte must exceed.
class ResourceTestPick : public ResourceReference
{
public:
    virtual bool testPoint(const gx::vec2f& point, float alphaTest) const = 0;
    virtual bool testRadius(const gx::vec2f& point, float radius, float alphaTest) const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    // The mask's first level, row by row; null when not compiled.
    virtual const unsigned char* getBuffer() const = 0;

protected:
    ~ResourceTestPick() = default;
};
} // namespace Ostrel
