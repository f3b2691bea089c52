#pragma once

#include "Kernel/Values/ColourValue.h"

namespace Ostrel
{
// Colours of a node. The local colour is inherited: the world colour is the local colour times the
// parent's world colour, cached until invalidated. The personal colour tints only the node's own drawing.
// An alpha below the invisibility threshold hides: the local one the whole subtree, the personal one the
// node's own drawing.
class Colorable
{
public:
    static constexpr float InvisibleAlpha = 0.0001f;
    // Alpha changes smaller than this are ignored.
    static constexpr float AlphaEpsilon = 0.00001f;

    Colorable() = default;
    Colorable(const Colorable&) = delete;
    Colorable& operator=(const Colorable&) = delete;

    void setPersonalColor(const ColourValue& colour);
    const ColourValue& getPersonalColor() const { return m_colorPersonal; }
    void setPersonalAlpha(float alpha);
    float getPersonalAlpha() const { return m_colorPersonal.getA(); }

    void setLocalColor(const ColourValue& colour);
    const ColourValue& getLocalColor() const { return m_colorLocal; }
    void setLocalAlpha(float alpha);
    float getLocalAlpha() const { return m_colorLocal.getA(); }

    // Marks the world colour stale, refreshes the invisibility flags and runs `_invalidateColor`.
    void invalidateColor();
    // The cached world colour becomes the local colour times the parent's world colour.
    void updateWorldColor(const ColourValue& parentWorldColor);

    bool isInvalidateColor() const { return m_invalidateColor; }
    bool isLocalTransparent() const { return m_invisibleLocal; }
    bool isPersonalTransparent() const { return m_invisiblePersonal; }

protected:
    ~Colorable() = default;

    virtual void _setPersonalColor(const ColourValue& colour);
    virtual void _setPersonalAlpha(float alpha);
    virtual void _invalidateColor();

    const ColourValue& getCachedWorldColor() const { return m_colorWorld; }

private:
    ColourValue m_colorPersonal{1.f, 1.f, 1.f, 1.f};
    ColourValue m_colorLocal{1.f, 1.f, 1.f, 1.f};
    ColourValue m_colorWorld{1.f, 1.f, 1.f, 1.f};
    bool m_invalidateColor = false;
    bool m_invisibleLocal = false;
    bool m_invisiblePersonal = false;
};
} // namespace Ostrel
