#pragma once

#include "Nodes/HotSpot.h"
#include "Nodes/ResourceHolder.h"
#include "Resources/ResourceShape.h"

namespace Ostrel
{
// A hot spot whose polygon comes from a shape resource.
class HotSpotShape final : public HotSpot
{
public:
    HotSpotShape() = default;

    // A different shape is held and the node compiled again; the same one changes nothing.
    void setResourceShape(ResourceShape* resource);
    ResourceShape* getResourceShape() const { return m_shape.get(); }

    // False while not active; else as the plain hot spot.
    bool testRadius(const gx::mat4f& screen, float radius, const gx::mat4f& point) override;
    bool testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point) override;

protected:
    // Compiles the shape and takes its polygon; fails without a shape or when it does not compile.
    bool _compile() override;
    void _release() override;

private:
    ResourceHolder<ResourceShape> m_shape;
};
} // namespace Ostrel
