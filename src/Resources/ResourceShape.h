#pragma once

#include "Kernel/Values/Polygon.h"
#include "Resources/ResourceReference.h"

namespace Ostrel
{
// A polygon taken from the resource file. Compiling needs nothing and releasing keeps the polygon.
class ResourceShape final : public ResourceReference
{
public:
    ResourceShape() = default;

    const Polygon& getPolygon() const { return m_polygon; }

protected:
    bool _isValid() override { return true; }

public:
    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override { return true; }
    void _release() override {}

private:
    Polygon m_polygon;
};
} // namespace Ostrel
