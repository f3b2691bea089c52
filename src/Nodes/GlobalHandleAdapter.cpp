/*
 * Connects a node to the player's global input in two directions. The enable flags record what the
 * node wants, and the mouse and key handlers are added to or removed from the global handle system
 * as those flags or the node's active state change. In the other direction, the handle methods
 * turn an incoming event into a call of the script handler bound to its id. A registration id of 0
 * means not registered, which lets the register and remove steps be repeated without effect.
 * Binding script handlers does not register anything by itself.
 */
#include "Nodes/GlobalHandleAdapter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Eventable.h"
#include "Nodes/EventableCall.h"
#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Scriptable.h"

namespace Ostrel
{
// The five global events go to the node's script handlers, when bound, with the node's script object
// first; the point is not passed. The handlers must answer None, and the adapter's own answers are ignored
// by the global handle system.
bool GlobalHandleAdapter::handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f&,
                                                       unsigned int button, bool isDown)
{
    raiseButton_(EVENT_GLOBAL_MOUSE_BUTTON, touchId, button, isDown);
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f&,
                                                            unsigned int button, bool isDown)
{
    raiseButton_(EVENT_GLOBAL_MOUSE_BUTTON_BEGIN, touchId, button, isDown);
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f&,
                                                          unsigned int button, bool isDown)
{
    raiseButton_(EVENT_GLOBAL_MOUSE_BUTTON_END, touchId, button, isDown);
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseMove(unsigned int touchId, const gx::vec2f&, float dx, float dy,
                                                int wheel)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    if (eventTarget_(EVENT_GLOBAL_MOUSE_MOVE, handler, embed))
    {
        // The script gets five arguments: embed, touchId, dx, dy and wheel. An `f` in the format
        // reads a double, hence the casts.
        EventableCall(this->getGlobalHandleServiceProvider(), EVENT_GLOBAL_MOUSE_MOVE, handler)
            .call("(OIffi)", embed, touchId, static_cast<double>(dx), static_cast<double>(dy), wheel);
    }
    return false;
}

bool GlobalHandleAdapter::handleGlobalKeyEvent(const gx::vec2f&, unsigned int key, unsigned int character,
                                               bool isDown)
{
    // A key event has the same shape as a button event, so key and character take the places of
    // touch id and button.
    raiseButton_(EVENT_GLOBAL_KEY, key, character, isDown);
    return false;
}

bool GlobalHandleAdapter::eventTarget_(int32_t event, PyObject*& handler, PyObject*& embed)
{
    // The handler is borrowed from the event table; the EventableCall built by the caller takes
    // the reference that keeps it alive during the call.
    handler = this->getGlobalHandleEventable()->getEvent(event);
    if (handler == nullptr)
    {
        return false;
    }
    // Without a script object (its type has no class wrapper, which was logged) there is nothing to pass.
    embed = this->getGlobalHandleScriptable()->getEmbed();
    return embed != nullptr;
}

void GlobalHandleAdapter::raiseButton_(int32_t event, unsigned int first, unsigned int second, bool isDown)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    if (eventTarget_(event, handler, embed))
    {
        EventableCall(this->getGlobalHandleServiceProvider(), event, handler)
            .call("(OIIO)", embed, first, second, Sapline::get_bool(isDown));
    }
}

GlobalHandleSystemInterface* GlobalHandleAdapter::globalHandleSystem_() const
{
    // Looked up at each use rather than stored, so the register and remove steps have to cope with
    // a null system.
    PlayerServiceInterface* player =
        getService<PlayerServiceInterface>(this->getGlobalHandleServiceProvider());
    if (player == nullptr)
    {
        return nullptr;
    }
    return player->getGlobalHandleSystem();
}

void GlobalHandleAdapter::registerMouse_(GlobalHandleSystemInterface* system)
{
    // A second registration would overwrite the id of the first, which could then no longer be
    // removed.
    if (system == nullptr || m_globalMouseId != 0)
    {
        return;
    }
    m_globalMouseId = system->addGlobalMouseEventable(this);
}

void GlobalHandleAdapter::registerKey_(GlobalHandleSystemInterface* system)
{
    if (system == nullptr || m_globalKeyId != 0)
    {
        return;
    }
    m_globalKeyId = system->addGlobalKeyEventable(this);
}

void GlobalHandleAdapter::removeMouse_(GlobalHandleSystemInterface* system)
{
    if (m_globalMouseId == 0)
    {
        return;
    }
    if (system != nullptr)
    {
        system->removeGlobalMouseEventable(m_globalMouseId);
    }
    // Cleared even when no system was found, so that a later activation can register again.
    m_globalMouseId = 0;
}

void GlobalHandleAdapter::removeKey_(GlobalHandleSystemInterface* system)
{
    if (m_globalKeyId == 0)
    {
        return;
    }
    if (system != nullptr)
    {
        system->removeGlobalKeyEventable(m_globalKeyId);
    }
    m_globalKeyId = 0;
}

void GlobalHandleAdapter::enableGlobalMouseEvent(bool enable)
{
    if (m_globalMouseEventable == enable)
    {
        return;
    }
    // Stored before the activity test, so a change made while inactive is kept: enabling then
    // registers nothing until activateGlobalHandle_ reads the flag.
    m_globalMouseEventable = enable;
    if (!this->isEnableGlobalHandle())
    {
        return;
    }
    if (enable)
    {
        registerMouse_(globalHandleSystem_());
    }
    else
    {
        removeMouse_(globalHandleSystem_());
    }
}

void GlobalHandleAdapter::enableGlobalKeyEvent(bool enable)
{
    // An unchanged flag ends here, so enabling again does not retry a registration that found no
    // system; the next activateGlobalHandle_ does.
    if (m_globalKeyEventable == enable)
    {
        return;
    }
    m_globalKeyEventable = enable;
    if (!this->isEnableGlobalHandle())
    {
        return;
    }
    if (enable)
    {
        registerKey_(globalHandleSystem_());
    }
    else
    {
        removeKey_(globalHandleSystem_());
    }
}

void GlobalHandleAdapter::activateGlobalHandle_()
{
    if (!m_globalKeyEventable && !m_globalMouseEventable)
    {
        return;
    }
    GlobalHandleSystemInterface* system = globalHandleSystem_();
    if (m_globalKeyEventable)
    {
        registerKey_(system);
    }
    if (m_globalMouseEventable)
    {
        registerMouse_(system);
    }
}

void GlobalHandleAdapter::deactivateGlobalHandle_()
{
    // Tests the ids, not the flags: the flags survive deactivation, so the next activation
    // registers the same handlers again. With the mouse enabled under id 7, for example, the id
    // becomes 0 while the flag stays true, and activation then asks for a new id.
    if (m_globalKeyId == 0 && m_globalMouseId == 0)
    {
        return;
    }
    GlobalHandleSystemInterface* system = globalHandleSystem_();
    removeKey_(system);
    removeMouse_(system);
}

void GlobalHandleAdapter::setEventListener_(PyObject* listener)
{
    Eventable* eventable = this->getGlobalHandleEventable();
    // The results are ignored: a listener that lacks one of these names leaves the earlier binding
    // for that event in place. Passing null first clears all five.
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON, "onGlobalHandleMouseButtonEvent", listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON_BEGIN, "onGlobalHandleMouseButtonEventBegin",
                             listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON_END, "onGlobalHandleMouseButtonEventEnd", listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_MOVE, "onGlobalHandleMouseMove", listener);
    eventable->registerEvent(EVENT_GLOBAL_KEY, "onGlobalHandleKeyEvent", listener);
}
} // namespace Ostrel
