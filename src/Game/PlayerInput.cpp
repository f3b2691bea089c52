// The scene player's input and window notifications: input goes to the global handlers and then to the
// picker; the cursor's leave and return, focus and resolution changes reach the arrow, the active scene and
// the picker.

#include "Game/Player.h"

#include "Nodes/Arrow.h"
#include "Nodes/GlobalHandleSystem.h"
#include "Nodes/MousePickerSystem.h"
#include "Nodes/Scene.h"

namespace Ostrel
{
// The picker member is read after the global handlers return, so the null test sees whatever state
// they left behind. The key event carries the point too, and both receivers get the same one.
bool Player::handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character, bool isDown)
{
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->handleGlobalKeyEvent(point, key, character, isDown);
    }
    return m_mousePickerSystem != nullptr &&
           m_mousePickerSystem->handleKeyEvent(point, key, character, isDown);
}

// The global handlers cannot stop the event: the picker gets it whatever they did, and its answer
// alone is returned.
bool Player::handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                    bool isDown)
{
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->handleGlobalMouseButtonEvent(touchId, point, button, isDown);
    }
    return m_mousePickerSystem != nullptr &&
           m_mousePickerSystem->handleMouseButtonEvent(touchId, point, button, isDown);
}

// Begin and end events have entry points of their own on both receivers, so a change to the
// dispatch order must be repeated in all the handlers here.
bool Player::handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                         bool isDown)
{
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->handleGlobalMouseButtonEventBegin(touchId, point, button, isDown);
    }
    return m_mousePickerSystem != nullptr &&
           m_mousePickerSystem->handleMouseButtonEventBegin(touchId, point, button, isDown);
}

bool Player::handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                       bool isDown)
{
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->handleGlobalMouseButtonEventEnd(touchId, point, button, isDown);
    }
    return m_mousePickerSystem != nullptr &&
           m_mousePickerSystem->handleMouseButtonEventEnd(touchId, point, button, isDown);
}

// The movement and the wheel value are passed on unchanged; nothing is scaled or accumulated here.
bool Player::handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy, int wheel)
{
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->handleGlobalMouseMove(touchId, point, dx, dy, wheel);
    }
    return m_mousePickerSystem != nullptr &&
           m_mousePickerSystem->handleMouseMove(touchId, point, dx, dy, wheel);
}

void Player::onAppMouseLeave()
{
    if (getArrow() != nullptr)
    {
        getArrow()->onAppMouseLeave();
    }
    // The scene is looked up after the arrow was told, so the pointer reflects what the arrow's
    // handler may have done to it. An inactive scene is not told.
    Scene* scene = getCurrentScene();
    if (scene != nullptr && scene->isActivate())
    {
        scene->onAppMouseLeave();
    }
    // The picker hears of the leave even without an arrow or an active scene.
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->handleMouseLeave();
    }
}

// Same order as in onAppMouseLeave. The point goes to the picker only; the arrow and the scene
// learn just that the cursor is back.
void Player::onAppMouseEnter(const gx::vec2f& point)
{
    if (getArrow() != nullptr)
    {
        getArrow()->onAppMouseEnter();
    }
    Scene* scene = getCurrentScene();
    if (scene != nullptr && scene->isActivate())
    {
        scene->onAppMouseEnter();
    }
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->handleMouseEnter(point);
    }
}

// Focus concerns the active scene alone: neither the arrow nor the picker is told.
void Player::onFocus(bool focus)
{
    Scene* scene = getCurrentScene();
    if (scene != nullptr && scene->isActivate())
    {
        scene->onFocus(focus);
    }
}

// The flag is ignored: entering and leaving fullscreen both just store the resolution given and
// pass it on.
void Player::onFullscreen(const Resolution& resolution, bool)
{
    setCurrentResolution_(resolution);
}

void Player::onFixedContentResolution(const Resolution& resolution, bool)
{
    setCurrentResolution_(resolution);
}

// The resolution is stored even when nobody can be told. The arrow gets it only while a render
// camera exists as well, so an arrow set later receives nothing from this call.
void Player::setCurrentResolution_(const Resolution& resolution)
{
    m_currentResolution = resolution;
    if (getRenderCamera() != nullptr && getArrow() != nullptr)
    {
        getArrow()->setCurrentResolution(resolution);
    }
}
} // namespace Ostrel
