/*
 * Takes a hot spot's polygon from a shape resource when the node compiles, and lets the radius and
 * polygon tests succeed only while the node is active.
 */
#include "Nodes/HotSpotShape.h"

#include "Kernel/Log/Logger.h"

namespace Ostrel
{
void HotSpotShape::setResourceShape(ResourceShape* resource)
{
    if (m_shape.get() == resource)
    {
        return;
    }
    // The new shape has to be held before recompile(), since _compile reads the polygon from
    // m_shape.
    m_shape.set(resource);
    recompile();
}

bool HotSpotShape::testRadius(const gx::mat4f& screen, float radius, const gx::mat4f& point)
{
    // The active check comes first, so an inactive node does no polygon mapping.
    return isActivate() && HotSpot::testRadius(screen, radius, point);
}

bool HotSpotShape::testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point)
{
    return isActivate() && HotSpot::testPolygon(screen, polygon, point);
}

bool HotSpotShape::_compile()
{
    if (!HotSpot::_compile())
    {
        return false;
    }
    const char* name = getName().c_str();
    if (m_shape.get() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("HotSpotShape::_compile: '%s' resource is null", name);
        return false;
    }
    if (!m_shape.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("HotSpotShape::_compile: '%s' resource '%s' not compile", name, m_shape.get()->getName().c_str());
        return false;
    }
    // setPolygon stores its own corrected copy, so the resource's polygon is left unchanged.
    setPolygon(m_shape.get()->getPolygon());
    return true;
}

void HotSpotShape::_release()
{
    m_shape.release();
    HotSpot::_release();
}
} // namespace Ostrel
