#pragma once

#include "Nodes/MousePickerAdapter.h"

namespace Ostrel
{
class HotSpot;

// The trap of one hot spot: picked when the hot spot lies under the arrow in screen space, through its
// 2D layer; entering turns the hot spot's debug outline red and leaving white again.
class HotspotMousePickerAdapter final : public MousePickerAdapter
{
public:
    explicit HotspotMousePickerAdapter(HotSpot* hotspot);
    ~HotspotMousePickerAdapter() = default;

    // False without a layer or in a layer that is not a 2D layer.
    bool pick(const gx::vec2f& point, Arrow* arrow) override;
    bool onMouseEnter(const gx::vec2f& point) override;
    void onMouseLeave() override;

    PyObject* getPickerEmbed() override;
    Eventable* getPickerEventable() override;
    // Active and not frozen.
    bool isPickerActive() const override;

private:
    HotSpot* m_hotspot;
};
} // namespace Ostrel
