#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Nodes/HotspotMousePickerAdapter.h"
#include "Nodes/Node.h"
#include "Nodes/VectorVertices.h"
#include "Services/RenderVertex2D.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
class Arrow;

// The node that receives mouse input for an area of the scene: a polygon in the node's local space. While
// active it is a trap of the player's mouse picker; it is picked when it lies under the arrow, tested in
// screen space through its 2D layer, and its script handlers hear the picked events. Only the outer ring
// takes part in mapping, boxes, tests and drawing; the holes are kept and given back.
//
// The tests take a screen matrix W (the world matrix with the translation replaced by the screen
// position) and a point matrix P (the identity moved to the cursor point).
class HotSpot : public Node
{
public:
    static constexpr uint32_t DebugColorNew = 0x80FFFFFFu;
    static constexpr uint32_t DebugColorActive = 0xA0FFFFFFu;
    static constexpr uint32_t DebugColorDisabled = 0x20FFFFFFu;
    // The debug-mask bit that draws the pick outline.
    static constexpr unsigned int DebugMaskPick = 1;

    HotSpot();
    ~HotSpot();

    // Copies outer ring and holes and corrects them: rings of three or more points are closed and wound
    // clockwise.
    void setPolygon(const Polygon& polygon);
    const Polygon& getPolygon() const { return m_polygon; }
    // Empties outer ring and holes: every test fails and the box collapses to the node's position.
    void clearPoints();

    void setDefaultHandle(bool value) { m_adapter.setDefaultHandle(value); }
    bool getDefaultHandle() const { return m_adapter.getDefaultHandle(); }

    void setDebugColor(uint32_t color) { m_debugColor = color; }
    uint32_t getDebugColor() const { return m_debugColor; }

    MousePickerTrapInterface* getPickerTrap() { return &m_adapter; }

    // --- The tests, in table order. ---
    // With a radius below the arrow's polygon radius the arrow's polygon moved to the point, otherwise
    // the radius around it.
    virtual bool testArrow(const gx::mat4f& screen, Arrow* arrow, const gx::mat4f& point);
    // The cursor point only: the radius does not widen the area.
    virtual bool testRadius(const gx::mat4f& screen, float radius, const gx::mat4f& point);
    // Whether the polygon moved by the point matrix and the world polygon share a point.
    virtual bool testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point);
    // Whether the point moved by the point matrix lies in the world polygon, its border included.
    virtual bool testPoint(const gx::mat4f& screen, const gx::vec2f& point, const gx::mat4f& pointMatrix);

protected:
    void _setServiceProvider(ServiceProviderInterface* provider) override;
    // With the pick bit of the mask the outline through the world matrix in the debug colour.
    void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask) override;
    // Registers the trap, raises "onActivate", and the outline turns to its active colour.
    bool _activate() override;
    // Takes the trap out of the picker, raises "onDeactivate"; the outline's colour becomes 0.
    void _deactivate() override;
    // Offers the trap to this frame's picking.
    void _update(float current, float timing) override;
    // The node's handlers, the trap's, then "onActivate" and "onDeactivate".
    void _setEventListener(PyObject* listener) override;
    // The box of the outer ring through the world matrix; the node's own without a polygon.
    void _updateBoundingBox(gx::box2f& boundingBox) override;

    void raise_(int32_t event);

    Polygon m_polygon;
    Polygon m_worldPolygon;
    Polygon m_testPolygon;
    uint32_t m_debugColor = DebugColorNew;
    HotspotMousePickerAdapter m_adapter;
    TVectorRenderVertex2D m_debugVertices;
};
} // namespace Ostrel
