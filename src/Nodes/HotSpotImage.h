#pragma once

#include "Nodes/HotSpot.h"
#include "Nodes/ResourceHolder.h"
#include "Resources/ResourceHIT.h"

namespace Ostrel
{
// A hot spot over the opaque pixels of a hit mask, one local unit per mask pixel: its polygon is the
// mask's rectangle, and a pick inside the rectangle also asks the mask whether the pixels under the arrow
// pass the alpha test.
class HotSpotImage final : public HotSpot
{
public:
    HotSpotImage() = default;

    // A different mask is held and the node compiled again; the same one changes nothing.
    void setResourceHIT(ResourceHIT* resource);
    ResourceHIT* getResourceHIT() const { return m_hit.get(); }
    void setAlphaTest(float alphaTest) { m_alphaTest = alphaTest; }
    float getAlphaTest() const { return m_alphaTest; }
    // The mask's size; 0, logged, without a mask.
    uint32_t getWidth() const;
    uint32_t getHeight() const;

    // False while not active, for a screen matrix that cannot be inverted, and without a compiled mask;
    // else the mask's radius test at the point taken into the mask.
    bool testRadius(const gx::mat4f& screen, float radius, const gx::mat4f& point) override;
    // False while not active or outside the rectangle; a one-point polygon (the default arrow) then asks
    // the mask's pixel under it.
    bool testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point) override;

protected:
    // Compiles the mask and takes its rectangle as the polygon; fails without a mask or when it does not
    // compile.
    bool _compile() override;
    void _release() override;

private:
    // The point through the point matrix, taken into the mask by the inverse of the screen matrix.
    bool toMask_(const gx::mat4f& screen, const gx::vec2f& local, const gx::mat4f& point, gx::vec2f& out) const;

    ResourceHolder<ResourceHIT> m_hit;
    float m_alphaTest = 0.f;
};
} // namespace Ostrel
