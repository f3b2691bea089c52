/*
 * Maps a node's local polygon to screen space, tests it against the arrow, and ties the node's
 * life cycle to its picker trap. testArrow chooses testPolygon or testRadius, and testRadius ends
 * in testPoint; all are virtual, so overrides in derived nodes take part. The tests compare
 * bounding boxes before the exact Boost.Geometry test and share m_worldPolygon and m_testPolygon
 * as scratch storage, whose contents last only until the next test. Activation registers the trap;
 * deactivation and destruction take it out.
 */
#include "Nodes/HotSpot.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Arrow.h"
#include "Nodes/EventableCall.h"
#include "Nodes/PolygonOutline.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderServiceInterface.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>

namespace Ostrel
{
namespace
{
// The comparisons are strict, so boxes that only touch are not outside: with a ending at x = 10
// and b starting at x = 10, 10 > 10 is false and the exact test decides.
bool outside(const gx::box2f& a, const gx::box2f& b)
{
    return b.minimum.x > a.maximum.x || a.minimum.x > b.maximum.x || b.minimum.y > a.maximum.y ||
           a.minimum.y > b.maximum.y;
}
} // namespace

HotSpot::HotSpot() : m_adapter(this)
{
    // A hot spot without an enter handler counts as handling its enter.
    m_adapter.setDefaultHandle(true);
}

HotSpot::~HotSpot()
{
    // The trap is a member of this node, so it has to leave the picker before the node's memory
    // goes.
    m_adapter.unregTrap();
}

void HotSpot::setPolygon(const Polygon& polygon)
{
    m_polygon = polygon;
    boost::geometry::correct(m_polygon);
    // The bounding box is derived from m_polygon, so each change of the polygon has to invalidate
    // it.
    invalidateBoundingBox();
}

void HotSpot::clearPoints()
{
    m_polygon.clear();
    invalidateBoundingBox();
}

bool HotSpot::testArrow(const gx::mat4f& screen, Arrow* arrow, const gx::mat4f& point)
{
    const float radius = arrow->getRadius();
    // A radius equal to PolygonRadius already takes the radius test.
    if (radius < Arrow::PolygonRadius)
    {
        return this->testPolygon(screen, arrow->getPolygon(), point);
    }
    return this->testRadius(screen, radius, point);
}

bool HotSpot::testRadius(const gx::mat4f& screen, float, const gx::mat4f& point)
{
    // The local origin moved by the point matrix is the cursor point itself.
    return this->testPoint(screen, gx::vec2f(0.f, 0.f), point);
}

bool HotSpot::testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point)
{
    m_worldPolygon.clear();
    polygonTransform(m_worldPolygon, m_polygon, screen);
    gx::box2f world;
    // Without a box there is nothing to hit; this is how an emptied polygon fails the test.
    if (!polygonToBox2f(world, m_worldPolygon))
    {
        return false;
    }
    m_testPolygon.clear();
    polygonTransform(m_testPolygon, polygon, point);
    gx::box2f test;
    if (!polygonToBox2f(test, m_testPolygon))
    {
        return false;
    }
    // A cheap rejection that spares most misses the exact polygon intersection.
    if (outside(world, test))
    {
        return false;
    }
    // A one-point ring shares a point with the polygon exactly when the point does.
    if (m_testPolygon.outer().size() == 1)
    {
        return boost::geometry::intersects(m_worldPolygon, m_testPolygon.outer().front());
    }
    return boost::geometry::intersects(m_worldPolygon, m_testPolygon);
}

bool HotSpot::testPoint(const gx::mat4f& screen, const gx::vec2f& point, const gx::mat4f& pointMatrix)
{
    m_worldPolygon.clear();
    polygonTransform(m_worldPolygon, m_polygon, screen);
    gx::box2f world;
    if (!polygonToBox2f(world, m_worldPolygon))
    {
        return false;
    }
    const gx::vec2f q = gx::transformPoint(point, pointMatrix);
    // Also refuses a point that is not a number.
    if (!(q.x <= world.maximum.x && q.x >= world.minimum.x && q.y <= world.maximum.y && q.y >= world.minimum.y))
    {
        return false;
    }
    m_testPolygon.clear();
    m_testPolygon.outer().push_back(q);
    // A one-point ring shares a point with the polygon exactly when the point does.
    return boost::geometry::intersects(m_worldPolygon, q);
}

void HotSpot::_setServiceProvider(ServiceProviderInterface* provider)
{
    Node::_setServiceProvider(provider);
    m_adapter.setServiceProvider(provider);
}

void HotSpot::_debugRender(const RenderCameraInterface* camera, unsigned int debugMask)
{
    Node::_debugRender(camera, debugMask);
    if ((debugMask & DebugMaskPick) == 0)
    {
        return;
    }
    const RenderMaterialGroup* debug = getDebugMaterial();
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (m_polygon.outer().empty() || debug == nullptr || render == nullptr)
    {
        return;
    }
    polygonOutline(m_debugVertices, m_polygon, getWorldMatrix(), m_debugColor);
    render->addRenderLine(camera, debug->getMaterial(0), nullptr, 0, m_debugVertices.data(),
                          static_cast<uint32_t>(m_debugVertices.size()));
}

void HotSpot::raise_(int32_t event)
{
    // Without a script handler for the event nothing is called.
    if (PyObject* handler = getEvent(event); handler != nullptr)
    {
        EventableCall(m_serviceProvider, event, handler).call("()");
    }
}

bool HotSpot::_activate()
{
    // When the base refuses, the trap stays unregistered and the script hears nothing.
    if (!Node::_activate())
    {
        return false;
    }
    m_adapter.regTrap();
    raise_(EVENT_ACTIVATE);
    // Set after the script handler has run, so an enable change made in onActivate shows in the
    // colour, and a colour the handler set itself is overwritten.
    m_debugColor = isEnable() ? DebugColorActive : DebugColorDisabled;
    return true;
}

void HotSpot::_deactivate()
{
    // The trap leaves the picker before the script is told, and the base is deactivated last, in
    // the reverse order of _activate.
    m_adapter.unregTrap();
    raise_(EVENT_DEACTIVATE);
    m_debugColor = 0;
    Node::_deactivate();
}

void HotSpot::_update(float current, float timing)
{
    Node::_update(current, timing);
    m_adapter.updateTrap();
}

void HotSpot::_setEventListener(PyObject* listener)
{
    Node::_setEventListener(listener);
    m_adapter.setEventListener(listener);
    registerEvent(EVENT_ACTIVATE, "onActivate", listener);
    registerEvent(EVENT_DEACTIVATE, "onDeactivate", listener);
}

void HotSpot::_updateBoundingBox(gx::box2f& boundingBox)
{
    if (m_polygon.outer().empty())
    {
        Node::_updateBoundingBox(boundingBox);
        return;
    }
    // A local polygon, because m_worldPolygon belongs to the tests, which map through the screen
    // matrix and not the world matrix.
    Polygon world;
    polygonTransform(world, m_polygon, getWorldMatrix());
    polygonToBox2f(boundingBox, world);
}
} // namespace Ostrel
