/*
 * Stores two hide flags and reports them to hooks that are empty by default.
 */
#include "Nodes/Renderable.h"

namespace Ostrel
{
void Renderable::_render(const RenderCameraInterface*) {}

void Renderable::_debugRender(const RenderCameraInterface*, unsigned int) {}

void Renderable::hide(bool value)
{
    if (m_hide == value)
    {
        return;
    }
    m_hide = value;
    this->_hide(value);
}

void Renderable::_localHide(bool) {}

void Renderable::_hide(bool) {}

// Unlike hide, calls its hook even for an unchanged value.
void Renderable::localHide(bool value)
{
    m_localHide = value;
    this->_localHide(value);
}
} // namespace Ostrel
