#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/Visitor.h"

namespace Ostrel
{
class Arrow;
class HotSpot;
class Layer2D;
class RenderCameraInterface;

// Tests a hot spot against the arrow where the hot spot stands on screen in the 2D layer that accepts
// the visitor; layers of other kinds do not accept it, so their hot spots are never picked.
class HotspotMousePickerVisitor final : public Visitor, public ConcreteVisitor<Layer2D>
{
public:
    HotspotMousePickerVisitor(HotSpot* hotspot, const RenderCameraInterface* camera, const gx::vec2f& point,
                              Arrow* arrow);

    // The hot spot's world matrix with its translation replaced by its screen position in the layer, and
    // the identity moved to the point, handed to the hot spot's arrow test.
    void accept(Layer2D* layer) override;

    bool getResult() const { return m_result; }

private:
    HotSpot* m_hotspot;
    const RenderCameraInterface* m_camera;
    gx::vec2f m_point;
    Arrow* m_arrow;
    bool m_result = false;
};
} // namespace Ostrel
