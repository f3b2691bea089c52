/*
 * Connects one hot spot to the mouse picker. A pick sends a visitor into the hot spot's layer and
 * returns what the visitor found. Script handlers are left to the base class, which asks here for
 * the script object and the event table. Enter and leave recolour the debug outline first and then
 * forward to the base.
 */
#include "Nodes/HotspotMousePickerAdapter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Camera2D.h"
#include "Nodes/HotSpot.h"
#include "Nodes/HotspotMousePickerVisitor.h"
#include "Nodes/Layer.h"
#include "Nodes/PlayerServiceInterface.h"

namespace Ostrel
{
namespace
{
constexpr uint32_t AlphaMask = 0xFF000000u;
constexpr uint32_t Red = 0x00FF0000u;
constexpr uint32_t White = 0x00FFFFFFu;
} // namespace

HotspotMousePickerAdapter::HotspotMousePickerAdapter(HotSpot* hotspot) : m_hotspot(hotspot) {}

bool HotspotMousePickerAdapter::pick(const gx::vec2f& point, Arrow* arrow)
{
    Layer* layer = m_hotspot->getLayer();
    if (layer == nullptr || arrow == nullptr)
    {
        return false;
    }
    PlayerServiceInterface* player = getService<PlayerServiceInterface>(getServiceProvider());
    const Camera2D* camera = player != nullptr ? player->getRenderCamera() : nullptr;
    HotspotMousePickerVisitor visitor(m_hotspot, camera, point, arrow);
    layer->visit(&visitor);
    return visitor.getResult();
}

bool HotspotMousePickerAdapter::onMouseEnter(const gx::vec2f& point)
{
    // The alpha byte is kept and the colour replaced, so 0x80FFFFFF becomes 0x80FF0000; the OR
    // with White on leave then gives 0x80FFFFFF again.
    m_hotspot->setDebugColor((m_hotspot->getDebugColor() & AlphaMask) | Red);
    return MousePickerAdapter::onMouseEnter(point);
}

void HotspotMousePickerAdapter::onMouseLeave()
{
    m_hotspot->setDebugColor(m_hotspot->getDebugColor() | White);
    MousePickerAdapter::onMouseLeave();
}

PyObject* HotspotMousePickerAdapter::getPickerEmbed()
{
    return m_hotspot->getEmbed();
}

Eventable* HotspotMousePickerAdapter::getPickerEventable()
{
    return m_hotspot;
}

bool HotspotMousePickerAdapter::isPickerActive() const
{
    return m_hotspot->isActivate() && !m_hotspot->isFreeze();
}
} // namespace Ostrel
