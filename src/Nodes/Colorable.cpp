/*
 * Stores a node's local and personal colours and derives the world colour from the local one and
 * the parent's. Setters ignore unchanged values, then mark the world colour stale; the owner
 * passes in the parent's colour to refresh it.
 */
#include "Nodes/Colorable.h"

#include <cmath>

namespace Ostrel
{
void Colorable::setPersonalColor(const ColourValue& colour)
{
    if (m_colorPersonal == colour)
    {
        return;
    }
    m_colorPersonal = colour;
    // The hook runs before `invalidateColor`, so the transparency flags still reflect the old
    // colour inside it.
    this->_setPersonalColor(colour);
    invalidateColor();
}

void Colorable::setPersonalAlpha(float alpha)
{
    // Compared with the stored alpha, so small ignored steps add up until their sum reaches the
    // threshold.
    if (std::fabs(m_colorPersonal.getA() - alpha) < AlphaEpsilon)
    {
        return;
    }
    m_colorPersonal.setA(alpha);
    this->_setPersonalAlpha(alpha);
    invalidateColor();
}

void Colorable::setLocalColor(const ColourValue& colour)
{
    if (m_colorLocal == colour)
    {
        return;
    }
    m_colorLocal = colour;
    invalidateColor();
}

void Colorable::setLocalAlpha(float alpha)
{
    if (std::fabs(m_colorLocal.getA() - alpha) < AlphaEpsilon)
    {
        return;
    }
    m_colorLocal.setA(alpha);
    invalidateColor();
}

void Colorable::invalidateColor()
{
    m_invalidateColor = true;
    // An alpha of 0.00005 counts as invisible, 0.001 does not.
    m_invisibleLocal = m_colorLocal.getA() < InvisibleAlpha;
    m_invisiblePersonal = m_colorPersonal.getA() < InvisibleAlpha;
    this->_invalidateColor();
}

void Colorable::updateWorldColor(const ColourValue& parentWorldColor)
{
    m_colorWorld = m_colorLocal;
    m_invalidateColor = false;
    if (parentWorldColor.isIdentity())
    {
        return;
    }
    m_colorWorld = m_colorWorld * parentWorldColor;
}

void Colorable::_setPersonalColor(const ColourValue&) {}

void Colorable::_setPersonalAlpha(float) {}

void Colorable::_invalidateColor() {}
} // namespace Ostrel
