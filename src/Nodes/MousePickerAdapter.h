#pragma once

#include "Nodes/MousePickerTrapInterface.h"

struct _object;
using PyObject = _object;

namespace Ostrel
{
struct MousePickerTrapState;
class MousePickerSystemInterface;
class ServiceProviderInterface;

// A trap whose events go to script handlers: it registers itself with the player's mouse picker and turns
// the picker's calls into the handlers of its event table, each called with the trap's script object
// first (the point is not passed). A derived adapter says what the trap is: its `pick`, its script
// object, its event table and whether it is active.
//
// The owner unregisters the trap (`unregTrap`) when it stops being a pick target, so that a picked trap
// hears its leave; an adapter destroyed while still registered leaves the picker without a leave, so the
// picker never keeps a trap that is gone.
class MousePickerAdapter : public MousePickerTrapInterface
{
public:
    MousePickerAdapter() = default;
    MousePickerAdapter(const MousePickerAdapter&) = delete;
    MousePickerAdapter& operator=(const MousePickerAdapter&) = delete;

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }
    // What the truth-value handlers answer when they are missing, raise or answer None.
    void setDefaultHandle(bool value) { m_defaultHandle = value; }
    bool getDefaultHandle() const { return m_defaultHandle; }

    // Registers with the player's picker, when there is one; nothing when already registered.
    void regTrap();
    void unregTrap();
    // Offers the trap for picking this frame.
    void updateTrap();
    bool isRegistered() const { return m_state != nullptr; }

    // Binds the trap's handlers from the listener: "onHandleKeyEvent", "onHandleMouseButtonEvent",
    // "onHandleMouseButtonEventBegin", "onHandleMouseButtonEventEnd", "onHandleMouseMove",
    // "onHandleMouseLeave" and "onHandleMouseEnter", in this order.
    void setEventListener(PyObject* listener);

    // "(OIIO)": the object, key, character, isDown; the handler's truth value.
    bool handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                        bool isDown) override;
    // "(OIIO)": the object, touch id, button, isDown; the handler's truth value.
    bool handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                bool isDown) override;
    // As above; the handler must answer None, and the answer is always false.
    bool handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                     bool isDown) override;
    bool handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                   bool isDown) override;
    // "(OIffi)": the object, touch id, dx, dy, wheel; the handler's truth value.
    bool handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                         int wheel) override;
    // "(O)" while "onHandleMouseEnter" is bound, its truth value; the default handle without it.
    bool onMouseEnter(const gx::vec2f& point) override;
    // "(O)" while "onHandleMouseLeave" is bound; it must answer None.
    void onMouseLeave() override;

protected:
    ~MousePickerAdapter();

private:
    MousePickerSystemInterface* picker_() const;
    // The handler of the event and the object to pass it; false when either is missing.
    bool target_(int32_t event, PyObject*& handler, PyObject*& embed);
    bool askButton_(int32_t event, unsigned int touchId, unsigned int button, bool isDown);
    void raiseButton_(int32_t event, unsigned int touchId, unsigned int button, bool isDown);

    ServiceProviderInterface* m_serviceProvider = nullptr;
    MousePickerTrapState* m_state = nullptr;
    bool m_defaultHandle = false;
    bool m_enterBound = false;
    bool m_leaveBound = false;
    // Set while the adapter is destroyed: its derived part, which answers for the handlers, is gone.
    bool m_destroying = false;
};
} // namespace Ostrel
