/*
 * Places the hot spot where the camera shows it and asks it whether the arrow at the given point
 * touches it, keeping the answer for the caller to read after the visit.
 */
#include "Nodes/HotspotMousePickerVisitor.h"

#include "Nodes/HotSpot.h"
#include "Nodes/Layer2D.h"

namespace Ostrel
{
HotspotMousePickerVisitor::HotspotMousePickerVisitor(HotSpot* hotspot, const RenderCameraInterface* camera,
                                                     const gx::vec2f& point, Arrow* arrow)
    : m_hotspot(hotspot), m_camera(camera), m_point(point), m_arrow(arrow)
{
}

void HotspotMousePickerVisitor::accept(Layer2D*)
{
    gx::mat4f screen = m_hotspot->getWorldMatrix();
    const gx::vec2f position = m_hotspot->getCameraPosition(m_camera);
    // Only x and y of the translation row change; rotation, scale and z stay those of the world
    // matrix.
    screen(3, 0) = position.x;
    screen(3, 1) = position.y;
    const gx::mat4f point = gx::makeTranslation(gx::vec3f(m_point.x, m_point.y, 0.f));
    m_result = m_hotspot->testArrow(screen, m_arrow, point);
}
} // namespace Ostrel
