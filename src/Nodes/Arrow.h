#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Kernel/Values/Resolution.h"
#include "Nodes/Entity.h"
#include "Nodes/VectorVertices.h"
#include "Services/InputServiceInterface.h"

namespace Ostrel
{
// The scene-graph object that stands for the mouse cursor: a script-driven entity that follows the
// cursor while it is active and carries the pick area the mouse picker tests traps with, a radius
// around the cursor point or a polygon relative to it. Scripts give it its look through child nodes.
class Arrow : public Entity, public InputMousePositionProvider, public VectorVertices
{
public:
    // Below this radius traps are picked with the polygon.
    static constexpr float PolygonRadius = 0.0001f;
    // The debug-mask bit that draws the pick polygon.
    static constexpr unsigned int DebugMaskPick = 1;

    Arrow();
    ~Arrow();

    // The player's current scene, so that the arrow's handlers see the scene the player shows.
    Scene* getScene() override;

    // Remembers the value as the script's, then hides or shows the arrow.
    void hide(bool value) override;
    // The cursor left the window: hidden, without touching the script's value.
    void onAppMouseLeave();
    // The cursor came back: shown again, unless the script hid the arrow.
    void onAppMouseEnter();
    bool isHiddenByScript() const { return m_hiddenByScript; }

    // The local position becomes the cursor position (content coordinates).
    void onMousePositionChange(const gx::vec2f& position) override;

    void setOffsetClick(const gx::vec2f& offset) { m_offsetClick = offset; }
    const gx::vec2f& getOffsetClick() const { return m_offsetClick; }
    // Copies the rings as they are, neither closed nor reoriented.
    void setPolygon(const Polygon& polygon);
    // The polygon becomes the single point (0, 0).
    void removePolygon();
    const Polygon& getPolygon() const { return m_polygon; }
    void setRadius(float radius) { m_radius = radius; }
    float getRadius() const { return m_radius; }

    void setContentResolution(const Resolution& resolution) { m_contentResolution = resolution; }
    const Resolution& getContentResolution() const { return m_contentResolution; }
    void setCurrentResolution(const Resolution& resolution) { m_currentResolution = resolution; }
    const Resolution& getCurrentResolution() const { return m_currentResolution; }

protected:
    // With the pick bit of the mask, the polygon's outline through the world matrix; the node's bounding
    // box with its own bit.
    void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask) override;
    // The entity's activation, then the arrow follows the cursor from where it stands now.
    bool _activate() override;
    // Stops following the cursor, then the entity's deactivation.
    void _deactivate() override;
    void _invalidateWorldMatrix() override;
    // In place of the entity's (no "onCompile"): an empty polygon becomes the single point (0, 0).
    bool _compile() override;
    // One vertex per point of the outer ring, and the first once more to close an outline of two or more.
    void _updateVertices(TVectorRenderVertex2D& vertices, uint8_t invalidate) override;

private:
    gx::vec2f m_offsetClick;
    Resolution m_contentResolution;
    Resolution m_currentResolution;
    Polygon m_polygon;
    float m_radius = 0.f;
    bool m_hiddenByScript = false;
    // Told the input service's cursor positions: from activation to deactivation.
    bool m_following = false;
};
} // namespace Ostrel
