/*
 * Turns the mouse picker's calls into calls of script handlers. Registration yields a state
 * pointer, and that pointer is what marks the trap as registered and what later updates and the
 * removal pass to the picker. For an event, target_ finds the handler and the script object
 * through the derived class; then either an answer is asked for, with the default handle as
 * fallback, or the handler is just raised. Handlers must be bound with setEventListener before
 * events can reach a script.
 */
#include "Nodes/MousePickerAdapter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Eventable.h"
#include "Nodes/EventableCall.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"

namespace Ostrel
{
MousePickerAdapter::~MousePickerAdapter()
{
    // Must come before unregTrap: if the picker answers the removal with onMouseLeave, the flag
    // stops that call before it needs the derived class's overrides, which can no longer be
    // reached from here.
    m_destroying = true;
    unregTrap();
}

MousePickerSystemInterface* MousePickerAdapter::picker_() const
{
    PlayerServiceInterface* player = getService<PlayerServiceInterface>(m_serviceProvider);
    return player != nullptr ? player->getMousePickerSystem() : nullptr;
}

void MousePickerAdapter::regTrap()
{
    if (m_state != nullptr)
    {
        return;
    }
    // Without a player or a picker the state stays null, so a later call can try again.
    if (MousePickerSystemInterface* picker = picker_(); picker != nullptr)
    {
        m_state = picker->regTrap(this);
    }
}

void MousePickerAdapter::unregTrap()
{
    MousePickerTrapState* state = m_state;
    // A second call ends here, so an owner may unregister the trap and the destructor then finds
    // nothing left to do.
    if (state == nullptr)
    {
        return;
    }
    // Forgotten first: a leave handler that registers the trap again gets a state of its own.
    m_state = nullptr;
    if (MousePickerSystemInterface* picker = picker_(); picker != nullptr)
    {
        picker->unregTrap(state);
    }
}

void MousePickerAdapter::updateTrap()
{
    if (m_state == nullptr)
    {
        return;
    }
    // The picker is looked up on each call and not kept, so nothing happens while the player has
    // none.
    if (MousePickerSystemInterface* picker = picker_(); picker != nullptr)
    {
        picker->updateTrap(m_state);
    }
}

void MousePickerAdapter::setEventListener(PyObject* listener)
{
    // The event table is used without a null test, so a derived adapter has to return one.
    Eventable* eventable = this->getPickerEventable();
    eventable->registerEvent(EVENT_KEY, "onHandleKeyEvent", listener);
    eventable->registerEvent(EVENT_MOUSE_BUTTON, "onHandleMouseButtonEvent", listener);
    eventable->registerEvent(EVENT_MOUSE_BUTTON_BEGIN, "onHandleMouseButtonEventBegin", listener);
    eventable->registerEvent(EVENT_MOUSE_BUTTON_END, "onHandleMouseButtonEventEnd", listener);
    eventable->registerEvent(EVENT_MOUSE_MOVE, "onHandleMouseMove", listener);
    // Leave and enter also pass the address of a flag, which onMouseLeave and onMouseEnter test
    // before they look up the handler.
    eventable->registerEvent(EVENT_MOUSE_LEAVE, "onHandleMouseLeave", listener, &m_leaveBound);
    eventable->registerEvent(EVENT_MOUSE_ENTER, "onHandleMouseEnter", listener, &m_enterBound);
}

bool MousePickerAdapter::target_(int32_t event, PyObject*& handler, PyObject*& embed)
{
    handler = this->getPickerEventable()->getEvent(event);
    if (handler == nullptr)
    {
        return false;
    }
    // Without a script object (its type has no class wrapper, which was logged) there is nothing to pass.
    embed = this->getPickerEmbed();
    return embed != nullptr;
}

// Serves two events with the same argument layout: first and second are key and character for a
// key, touch id and button for a mouse button.
bool MousePickerAdapter::askButton_(int32_t event, unsigned int first, unsigned int second, bool isDown)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    if (!target_(event, handler, embed))
    {
        return m_defaultHandle;
    }
    // The default is set beforehand and also passed to the call, so it is the answer whenever the
    // handler gives none.
    bool handled = m_defaultHandle;
    EventableCallReturn<bool>(m_serviceProvider, event, handler)
        .call(handled, m_defaultHandle, "(OIIO)", embed, first, second, Sapline::get_bool(isDown));
    return handled;
}

void MousePickerAdapter::raiseButton_(int32_t event, unsigned int touchId, unsigned int button, bool isDown)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    if (target_(event, handler, embed))
    {
        EventableCall(m_serviceProvider, event, handler)
            .call("(OIIO)", embed, touchId, button, Sapline::get_bool(isDown));
    }
}

bool MousePickerAdapter::handleKeyEvent(const gx::vec2f&, unsigned int key, unsigned int character,
                                        bool isDown)
{
    return askButton_(EVENT_KEY, key, character, isDown);
}

bool MousePickerAdapter::handleMouseButtonEvent(unsigned int touchId, const gx::vec2f&, unsigned int button,
                                                bool isDown)
{
    return askButton_(EVENT_MOUSE_BUTTON, touchId, button, isDown);
}

bool MousePickerAdapter::handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f&,
                                                     unsigned int button, bool isDown)
{
    // The handler's answer is not read, and the fixed false means that this event never counts as
    // handled here.
    raiseButton_(EVENT_MOUSE_BUTTON_BEGIN, touchId, button, isDown);
    return false;
}

bool MousePickerAdapter::handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f&,
                                                   unsigned int button, bool isDown)
{
    raiseButton_(EVENT_MOUSE_BUTTON_END, touchId, button, isDown);
    return false;
}

bool MousePickerAdapter::handleMouseMove(unsigned int touchId, const gx::vec2f&, float dx, float dy,
                                         int wheel)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    if (!target_(EVENT_MOUSE_MOVE, handler, embed))
    {
        return m_defaultHandle;
    }
    bool handled = m_defaultHandle;
    // The f codes of a Python format string read doubles, hence the widening of dx and dy.
    EventableCallReturn<bool>(m_serviceProvider, EVENT_MOUSE_MOVE, handler)
        .call(handled, m_defaultHandle, "(OIffi)", embed, touchId, static_cast<double>(dx),
              static_cast<double>(dy), wheel);
    return handled;
}

bool MousePickerAdapter::onMouseEnter(const gx::vec2f&)
{
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    // The flag is tested first, so an unbound handler costs no lookup in the event table.
    if (!m_enterBound || !target_(EVENT_MOUSE_ENTER, handler, embed))
    {
        return m_defaultHandle;
    }
    bool handled = m_defaultHandle;
    EventableCallReturn<bool>(m_serviceProvider, EVENT_MOUSE_ENTER, handler)
        .call(handled, m_defaultHandle, "(O)", embed);
    return handled;
}

void MousePickerAdapter::onMouseLeave()
{
    if (m_destroying)
    {
        return;
    }
    PyObject* handler = nullptr;
    PyObject* embed = nullptr;
    // Nothing is returned to the picker, so a missing handler or script object simply ends the
    // call.
    if (m_leaveBound && target_(EVENT_MOUSE_LEAVE, handler, embed))
    {
        EventableCall(m_serviceProvider, EVENT_MOUSE_LEAVE, handler).call("(O)", embed);
    }
}
} // namespace Ostrel
