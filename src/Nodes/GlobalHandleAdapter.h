#pragma once

#include "Nodes/GlobalKeyHandler.h"
#include "Nodes/GlobalMouseHandler.h"

#include <cstdint>

struct _object;
using PyObject = _object;

namespace Ostrel
{
class Eventable;
class GlobalHandleSystemInterface;
class Scriptable;
class ServiceProviderInterface;

// A node's global mouse and key handlers: registered with the player's global handle system exactly
// while the node is active and the handler is enabled.
class GlobalHandleAdapter : public GlobalMouseHandler, public GlobalKeyHandler
{
public:
    GlobalHandleAdapter() = default;
    GlobalHandleAdapter(const GlobalHandleAdapter&) = delete;
    GlobalHandleAdapter& operator=(const GlobalHandleAdapter&) = delete;

    bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                      bool isDown) override;
    bool handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                           bool isDown) override;
    bool handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                         bool isDown) override;
    bool handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                               int wheel) override;
    bool handleGlobalKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                              bool isDown) override;

    // Whether the handlers may be registered now (a node: while it is active).
    virtual bool isEnableGlobalHandle() const = 0;
    virtual Eventable* getGlobalHandleEventable() = 0;
    virtual Scriptable* getGlobalHandleScriptable() = 0;
    // The provider through which the player's global handle system is found.
    virtual ServiceProviderInterface* getGlobalHandleServiceProvider() const = 0;

    // Nothing when the flag has the value; else stores it and, while handlers may be registered,
    // registers or removes the mouse handler.
    void enableGlobalMouseEvent(bool enable);
    bool isEnableGlobalMouseEvent() const { return m_globalMouseEventable; }
    void enableGlobalKeyEvent(bool enable);
    bool isEnableGlobalKeyEvent() const { return m_globalKeyEventable; }

    uint32_t getGlobalMouseHandlerId() const { return m_globalMouseId; }
    uint32_t getGlobalKeyHandlerId() const { return m_globalKeyId; }

protected:
    ~GlobalHandleAdapter() = default;

    // Registers the enabled handlers that are not registered yet, keeping their ids. Without a player
    // service or a global handle system nothing is registered.
    void activateGlobalHandle_();
    // Removes the registered handlers; their ids become 0.
    void deactivateGlobalHandle_();
    // Binds the five global-input handlers from the listener (null unbinds them).
    void setEventListener_(PyObject* listener);

private:
    // The event's handler and the script object to pass it; false when either is missing.
    bool eventTarget_(int32_t event, PyObject*& handler, PyObject*& embed);
    // Raises a button or key event with the format "(OIIO)": the script object, the two numbers, isDown.
    void raiseButton_(int32_t event, unsigned int first, unsigned int second, bool isDown);
    GlobalHandleSystemInterface* globalHandleSystem_() const;
    void registerMouse_(GlobalHandleSystemInterface* system);
    void registerKey_(GlobalHandleSystemInterface* system);
    void removeMouse_(GlobalHandleSystemInterface* system);
    void removeKey_(GlobalHandleSystemInterface* system);

    bool m_globalMouseEventable = false;
    bool m_globalKeyEventable = false;
    uint32_t m_globalMouseId = 0;
    uint32_t m_globalKeyId = 0;
};
} // namespace Ostrel
