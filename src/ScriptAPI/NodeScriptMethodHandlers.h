#pragma once

// The global mouse handlers that scripts add: each one holds one reference on its script callable, calls it
// for its one kind of event through the script service and logs a line when the callable answers anything
// but None. The global handle system calls them and does not own them; the node API's holder does.

#include "Nodes/GlobalMouseHandler.h"
#include "ScriptAPI/NodeScriptMethod.h"

namespace Ostrel
{
class GlobalHandleSystemInterface;
class ScriptServiceInterface;

class NodeScriptMethod::PyGlobalMouseHandlerBase : public GlobalMouseHandler
{
public:
    PyGlobalMouseHandlerBase(ServiceProviderInterface* provider, ScriptServiceInterface* script,
                             PyObject* callable);
    PyGlobalMouseHandlerBase(const PyGlobalMouseHandlerBase&) = delete;
    PyGlobalMouseHandlerBase& operator=(const PyGlobalMouseHandlerBase&) = delete;
    virtual ~PyGlobalMouseHandlerBase();

    // The kinds of event a handler does not react to.
    bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                      bool isDown) override;
    bool handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                           bool isDown) override;
    bool handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                         bool isDown) override;
    bool handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                               int wheel) override;

    // Frees the handler and releases its callable; a handler whose call is running (it removed itself) is
    // freed when that call returns.
    void destroy();
    // Where the handler was registered, under which id.
    void setRegistration(GlobalHandleSystemInterface* system, uint32_t id)
    {
        m_system = system;
        m_id = id;
    }
    // Takes the handler out of the system when it is the one the handler was registered with.
    void leave(GlobalHandleSystemInterface* system);

protected:
    // Calls the callable with the values of the format; a result other than None is logged with the line
    // (its two %s: the callable's repr and the result's repr). The handler may be freed on return.
    template <class... Values> void ask_(const char* line, const char* format, Values... values);

private:
    void answer_(const char* line, PyObject* result);

    ServiceProviderInterface* m_serviceProvider;
    ScriptServiceInterface* m_script;
    PyObject* m_callable;
    GlobalHandleSystemInterface* m_system = nullptr;
    uint32_t m_id = 0;
    // Calls running (a callable may raise the event again); the handler is freed at 0 once doomed.
    uint32_t m_calls = 0;
    bool m_doomed = false;
};

// cb(touchId, dx, dy, wheel) for every mouse move.
class NodeScriptMethod::PyGlobalMouseMoveHandler final : public NodeScriptMethod::PyGlobalMouseHandlerBase
{
public:
    using PyGlobalMouseHandlerBase::PyGlobalMouseHandlerBase;
    bool handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                               int wheel) override;
};

// cb(touchId, button, isDown) for every mouse button.
class NodeScriptMethod::PyGlobalMouseHandlerButton final : public NodeScriptMethod::PyGlobalMouseHandlerBase
{
public:
    using PyGlobalMouseHandlerBase::PyGlobalMouseHandlerBase;
    bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                      bool isDown) override;
};

// cb(touchId, button, isDown) at the end of every mouse button's hand-off.
class NodeScriptMethod::PyGlobalMouseHandlerButtonEnd final : public NodeScriptMethod::PyGlobalMouseHandlerBase
{
public:
    using PyGlobalMouseHandlerBase::PyGlobalMouseHandlerBase;
    bool handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                         bool isDown) override;
};
} // namespace Ostrel
