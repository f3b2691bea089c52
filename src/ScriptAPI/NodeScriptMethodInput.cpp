// The global mouse handlers of scripts, the input state and synthetic input, the picker's flags, picking
// and the hot-spot test.

#include "ScriptAPI/NodeScriptMethodHandlers.h"

#include "Kernel/Platform/ApplicationInterface.h"
#include "Nodes/Arrow.h"
#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/HotSpot.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/InputServiceInterface.h"

#include <boost/geometry/algorithms/intersects.hpp>

#include <algorithm>

namespace Ostrel
{
// --- the handlers -----------------------------------------------------------------------------------------

NodeScriptMethod::PyGlobalMouseHandlerBase::PyGlobalMouseHandlerBase(ServiceProviderInterface* provider,
                                                                     ScriptServiceInterface* script,
                                                                     PyObject* callable)
    : m_serviceProvider(provider), m_script(script), m_callable(callable)
{
    // The handler takes its own reference, so the callable outlives the script's last use of it.
    // The pointer must not be null; addMouseHandler_ checks that it is callable before it
    // constructs a handler.
    Py_INCREF(m_callable);
}

NodeScriptMethod::PyGlobalMouseHandlerBase::~PyGlobalMouseHandlerBase()
{
    // Gives back the constructor's reference. This may be the last one and so may run script
    // finalizers, which is why the owner's bookkeeping should be settled before a handler is
    // deleted.
    Py_DECREF(m_callable);
}

bool NodeScriptMethod::PyGlobalMouseHandlerBase::handleGlobalMouseButtonEvent(unsigned int, const gx::vec2f&,
                                                                              unsigned int, bool)
{
    // The base versions ignore their event. Each script handler class overrides just the one kind
    // it reports, so a move handler's callable is not called for buttons.
    return false;
}

bool NodeScriptMethod::PyGlobalMouseHandlerBase::handleGlobalMouseButtonEventBegin(unsigned int,
                                                                                   const gx::vec2f&,
                                                                                   unsigned int, bool)
{
    // None of the three script handler classes overrides this one, so the begin phase reaches no
    // callable.
    return false;
}

bool NodeScriptMethod::PyGlobalMouseHandlerBase::handleGlobalMouseButtonEventEnd(unsigned int,
                                                                                 const gx::vec2f&,
                                                                                 unsigned int, bool)
{
    return false;
}

bool NodeScriptMethod::PyGlobalMouseHandlerBase::handleGlobalMouseMove(unsigned int, const gx::vec2f&, float,
                                                                       float, int)
{
    return false;
}

void NodeScriptMethod::PyGlobalMouseHandlerBase::destroy()
{
    // A count above 0 means that a callable of this handler is still on the stack, for instance
    // one that removes its own handler. Deleting now would leave ask_ and answer_ working on a
    // freed object, so the handler is only marked and answer_ deletes it.
    if (m_calls != 0)
    {
        m_doomed = true;
        return;
    }
    // Works only for handlers made with new, as addMouseHandler_ makes them. The caller must not
    // touch the pointer after destroy, whichever branch ran.
    delete this;
}

void NodeScriptMethod::PyGlobalMouseHandlerBase::leave(GlobalHandleSystemInterface* system)
{
    // An id has meaning only in the system that gave it. If the player now has another system, the
    // same number could belong to a different handler there, so nothing is removed.
    if (system != nullptr && system == m_system)
    {
        system->removeGlobalMouseEventable(m_id);
    }
    // Forgetting the system makes a second leave do nothing.
    m_system = nullptr;
}

template <class... Values>
void NodeScriptMethod::PyGlobalMouseHandlerBase::ask_(const char* line, const char* format, Values... values)
{
    // The callable stays alive for the call even when the call removes its own handler.
    Py_INCREF(m_callable);
    // Counted before the call, so that a destroy made from inside the callable sees it. With a
    // nested event the count goes to 2: a removal in the inner call marks the handler, the inner
    // answer_ brings the count to 1, and the outer one brings it to 0 and deletes.
    ++m_calls;
    PyObject* result = m_script->askFunction(m_callable, format, values...);
    // This may delete the handler, so nothing after it may use a member. The overrides that call
    // ask_ therefore just return a constant.
    answer_(line, result);
}

void NodeScriptMethod::PyGlobalMouseHandlerBase::answer_(const char* line, PyObject* result)
{
    // A null result has nothing to print or release, but the steps after this block must still
    // run, to balance the reference and the count taken in ask_.
    if (result != nullptr)
    {
        if (result != Py_None)
        {
            // Either repr can come back null, and a null pointer must not be given to a %s, so a
            // question mark stands in for it.
            const char* callable = Sapline::object_repr(m_callable);
            const char* answer = Sapline::object_repr(result);
            LOGGER_ERROR(m_serviceProvider)
            (line, callable != nullptr ? callable : "?", answer != nullptr ? answer : "?");
        }
        Py_DECREF(result);
    }
    // Gives back the extra reference from ask_. The handler's own reference is still held here and
    // goes with the destructor.
    Py_DECREF(m_callable);
    // Must stay the last step, because the object may be gone after it. Only the outermost running
    // call reaches 0, and only a handler marked by destroy is freed.
    if (--m_calls == 0 && m_doomed == true)
    {
        delete this;
    }
}

bool NodeScriptMethod::PyGlobalMouseMoveHandler::handleGlobalMouseMove(unsigned int touchId, const gx::vec2f&,
                                                                       float dx, float dy, int wheel)
{
    // The callable gets the deltas and not the point. The f codes of a Python build format take a
    // C double, hence the casts.
    ask_("PyGlobalMouseMoveHandler %s return value %s not None", "(Iffi)", touchId, static_cast<double>(dx),
         static_cast<double>(dy), wheel);
    return false;
}

bool NodeScriptMethod::PyGlobalMouseHandlerButton::handleGlobalMouseButtonEvent(unsigned int touchId,
                                                                                const gx::vec2f&,
                                                                                unsigned int button, bool isDown)
{
    // The three values arrive as separate arguments, for example 0, 1, True for a press of button
    // 1 by touch 0. The O code passes the shared Python bool, so the script sees a real True or
    // False and not an integer.
    ask_("Game::handleMouseButtonEvent handlersMouseButton %s return value %s not None", "(IIO)", touchId,
         button, isDown ? Py_True : Py_False);
    return false;
}

bool NodeScriptMethod::PyGlobalMouseHandlerButtonEnd::handleGlobalMouseButtonEventEnd(unsigned int touchId,
                                                                                      const gx::vec2f&,
                                                                                      unsigned int button,
                                                                                      bool isDown)
{
    // Same arguments as for PyGlobalMouseHandlerButton, and only the log text tells the two apart.
    // A script that adds the same callable for both kinds is called once from each.
    ask_("Game::handleGlobalMouseButtonEventEnd handlersMouseButton %s return value %s not None", "(IIO)",
         touchId, button, isDown ? Py_True : Py_False);
    return false;
}

// --- adding and removing them --------------------------------------------------------------------------------

NodeScriptMethod::~NodeScriptMethod()
{
    // The handlers still registered when the game ended: the player that called them is gone, normally;
    // a player still there stops calling them first.
    PlayerServiceInterface* player = getService<PlayerServiceInterface>(m_serviceProvider);
    // getService is used here instead of need, because a player that is already gone is normal at
    // this point and deserves no error line. A null system makes leave skip the removal.
    GlobalHandleSystemInterface* globals = player != nullptr ? player->getGlobalHandleSystem() : nullptr;
    for (PyGlobalMouseHandlerBase* handler : m_mouseHandlers)
    {
        // Leaving has to come before destroy. The system does not own the handlers and would
        // otherwise keep a pointer to a freed one.
        handler->leave(globals);
        handler->destroy();
    }
    m_mouseHandlers.clear();
    // Called from the destructor body, while the members that hold the arrow and the service
    // provider still exist.
    releaseScriptArrow_();
}

template <class H> uint32_t NodeScriptMethod::addMouseHandler_(const char* function, PyObject* cb)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>(function);
    ScriptServiceInterface* script = need<ScriptServiceInterface>(function);
    // Both services are looked up before the test, so if both are missing each gets its own error
    // line.
    if (player == nullptr || script == nullptr)
    {
        return 0;
    }
    GlobalHandleSystemInterface* globals = player->getGlobalHandleSystem();
    if (globals == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s: the player has no global handle system", function);
        return 0;
    }
    // Checked before anything is made, so a refused argument, None included, leaves no handler and
    // no extra reference behind.
    if (PyCallable_Check(cb) == 0)
    {
        const char* repr = Sapline::object_repr(cb);
        LOGGER_ERROR(m_serviceProvider)("%s: %s is not callable", function, repr != nullptr ? repr : "?");
        return 0;
    }
    H* handler = new H(m_serviceProvider, script, cb);
    const uint32_t id = globals->addGlobalMouseEventable(handler);
    // An id of 0 means that the system did not take the handler. No call can be running on it yet,
    // so destroy frees it at once and releases the callable.
    if (id == 0)
    {
        handler->destroy();
        return 0;
    }
    // From here on the handler is known in two places: the system calls it and m_mouseHandlers
    // owns it. Both removal and the destructor rely on the two agreeing.
    handler->setRegistration(globals, id);
    m_mouseHandlers.push_back(handler);
    return id;
}

template <class H>
bool NodeScriptMethod::removeMouseHandler_(const char* function, const char* line, uint32_t id)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>(function);
    GlobalHandleSystemInterface* globals = player != nullptr ? player->getGlobalHandleSystem() : nullptr;
    // The system gives the handler up first, so no further event can reach it while it is being
    // freed. Without a player or a system nothing is removed, and the call ends with the error
    // line and false.
    GlobalMouseHandler* handler = globals != nullptr ? globals->removeGlobalMouseEventable(id) : nullptr;
    bool matched = false;
    auto found = std::find_if(m_mouseHandlers.begin(), m_mouseHandlers.end(),
                              [handler](PyGlobalMouseHandlerBase* held)
                              { return handler != nullptr && static_cast<GlobalMouseHandler*>(held) == handler; });
    // Only handlers in the list are freed here. An unknown id gives a null handler, which the
    // search never matches.
    if (found != m_mouseHandlers.end())
    {
        // Whatever its kind, the handler is out of the system now: it is freed, not leaked.
        PyGlobalMouseHandlerBase* held = *found;
        // The kind has to be read before destroy, which may free the object.
        matched = dynamic_cast<H*>(held) != nullptr;
        // Erased before destroy, because releasing the callable can run script code that adds or
        // removes handlers. That would change the vector and make the iterator invalid.
        m_mouseHandlers.erase(found);
        held->destroy();
    }
    if (matched == false)
    {
        LOGGER_ERROR(m_serviceProvider)(line, static_cast<int>(id));
    }
    return matched;
}

uint32_t NodeScriptMethod::s_addMouseMoveHandler(PyObject* cb)
{
    return addMouseHandler_<PyGlobalMouseMoveHandler>("addMouseMoveHandler", cb);
}

uint32_t NodeScriptMethod::s_addMouseButtonHandler(PyObject* cb)
{
    return addMouseHandler_<PyGlobalMouseHandlerButton>("addMouseButtonHandler", cb);
}

uint32_t NodeScriptMethod::s_addMouseButtonHandlerEnd(PyObject* cb)
{
    return addMouseHandler_<PyGlobalMouseHandlerButtonEnd>("addMouseButtonHandlerEnd", cb);
}

bool NodeScriptMethod::s_removeMouseMoveHandler(uint32_t id)
{
    return removeMouseHandler_<PyGlobalMouseMoveHandler>(
        "removeMouseMoveHandler", "removeMouseMoveHandler %d handler invalid PyGlobalMouseMoveHandler", id);
}

// An id from s_addMouseButtonHandlerEnd is not of this kind: its handler is taken out and freed,
// but the answer is still false.
bool NodeScriptMethod::s_removeMouseButtonHandler(uint32_t id)
{
    return removeMouseHandler_<PyGlobalMouseHandlerButton>(
        "removeMouseButtonHandler", "removeMouseButtonHandler %d handler invalid PyGlobalMouseButtonHandler", id);
}

// --- input state and synthetic input -------------------------------------------------------------------------

void NodeScriptMethod::s_pushMouseMove(uint32_t touchId, const gx::vec2f& position)
{
    InputServiceInterface* input = need<InputServiceInterface>("pushMouseMove");
    if (input == nullptr)
    {
        return;
    }
    // The move from the cursor, in window units: the difference of the two window points. Converting the
    // content difference as a point would add the render viewport's corner to it.
    const gx::vec2f point = input->calcCursorPosition(position);
    // The viewport's corner cancels out in the difference. With a corner at (100, 0) and no
    // scaling, a cursor at (10, 10) and a target of (30, 10) become (110, 10) and (130, 10), so
    // the move is (20, 0).
    const gx::vec2f delta = point - input->calcCursorPosition(input->getCursorPosition());
    input->pushMouseMoveEvent(touchId, point, delta.x, delta.y, 0);
}

void NodeScriptMethod::s_pushMouseButtonEvent(uint32_t touchId, const gx::vec2f& position, uint32_t button,
                                              bool isDown)
{
    InputServiceInterface* input = need<InputServiceInterface>("pushMouseButtonEvent");
    if (input == nullptr)
    {
        return;
    }
    // The script gives a content position, which takes the same conversion to window units as in
    // s_pushMouseMove.
    input->pushMouseButtonEvent(touchId, input->calcCursorPosition(position), button, isDown);
}

gx::vec2f NodeScriptMethod::s_getCursorPosition()
{
    InputServiceInterface* input = need<InputServiceInterface>("getCursorPosition");
    return input != nullptr ? input->getCursorPosition() : gx::vec2f(0.f, 0.f);
}

namespace
{
// The arrow's local position on one axis, clamped to [0, the content's size on it]; 0 without an arrow.
float arrowAxis(const NodeScriptMethod& holder, const char* function, bool vertical)
{
    PlayerServiceInterface* player = holder.need<PlayerServiceInterface>(function);
    ApplicationInterface* application = holder.need<ApplicationInterface>(function);
    if (player == nullptr || application == nullptr)
    {
        return 0.f;
    }
    Arrow* arrow = player->getArrow();
    if (arrow == nullptr)
    {
        // A missing arrow is answered quietly, unlike a missing service, for which need has
        // already written its line.
        return 0.f;
    }
    // The limit is the content's size, not the window's. With content 1024 wide, an x of 1100
    // answers 1024 and an x of -5 answers 0.
    const Resolution content = application->getContentResolution();
    const gx::vec3f& position = arrow->getLocalPosition();
    const float value = vertical ? position.y : position.x;
    const float limit = static_cast<float>(vertical ? content.getHeight() : content.getWidth());
    // A NaN position reads as 0.
    return value > 0.f ? std::min(value, limit) : 0.f;
}
} // namespace

float NodeScriptMethod::s_getMouseX()
{
    return arrowAxis(*this, "getMouseX", false);
}

float NodeScriptMethod::s_getMouseY()
{
    return arrowAxis(*this, "getMouseY", true);
}

bool NodeScriptMethod::s_isKeyDown(int code)
{
    InputServiceInterface* input = need<InputServiceInterface>("isKeyDown");
    // A negative code becomes a code far above the last key, which the input service refuses.
    return input != nullptr && input->isKeyDown(static_cast<unsigned>(code));
}

bool NodeScriptMethod::s_isMouseButtonDown(int button)
{
    InputServiceInterface* input = need<InputServiceInterface>("isMouseButtonDown");
    // The cast wraps a negative number just as for key codes: -1 arrives as 4294967295.
    return input != nullptr && input->isMouseButtonDown(static_cast<unsigned>(button));
}

void NodeScriptMethod::s_setMouseBounded(bool bounded)
{
    ApplicationInterface* application = need<ApplicationInterface>("setMouseBounded");
    // The application is told only about a change, so repeating the current value does not reach
    // its setter.
    if (application != nullptr && application->getMouseBounded() != bounded)
    {
        application->setMouseBounded(bounded);
    }
}

bool NodeScriptMethod::s_getMouseBounded()
{
    ApplicationInterface* application = need<ApplicationInterface>("getMouseBounded");
    return application != nullptr && application->getMouseBounded();
}

namespace
{
// Null always comes with a line: need writes it for a missing player service, and this function
// writes it for a player without a picker. Callers only test for null.
MousePickerSystemInterface* playerPicker(const NodeScriptMethod& holder, const char* function)
{
    PlayerServiceInterface* player = holder.need<PlayerServiceInterface>(function);
    if (player == nullptr)
    {
        return nullptr;
    }
    MousePickerSystemInterface* picker = player->getMousePickerSystem();
    if (picker == nullptr)
    {
        LOGGER_ERROR(holder.getServiceProvider())("%s: the player has no mouse picker", function);
    }
    return picker;
}
} // namespace

void NodeScriptMethod::s_blockInput(bool block)
{
    if (MousePickerSystemInterface* picker = playerPicker(*this, "blockInput"); picker != nullptr)
    {
        picker->setBlock(block);
    }
}

void NodeScriptMethod::s_setMousePickerHandleValue(bool value)
{
    if (MousePickerSystemInterface* picker = playerPicker(*this, "setMousePickerHandleValue"); picker != nullptr)
    {
        picker->setHandleValue(value);
    }
}

void NodeScriptMethod::s_setInputMouseButtonEventBlock(bool block)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setInputMouseButtonEventBlock");
        application != nullptr)
    {
        application->setInputMouseButtonEventBlock(block);
    }
}

bool NodeScriptMethod::s_getInputMouseButtonEventBlock()
{
    ApplicationInterface* application = need<ApplicationInterface>("getInputMouseButtonEventBlock");
    return application != nullptr && application->getInputMouseButtonEventBlock();
}

// --- picking and the hot-spot test ---------------------------------------------------------------------------

PyObject* NodeScriptMethod::s_pickHotspot(const gx::vec2f& point)
{
    // The list is made before the services are looked up, so a missing one answers an empty list
    // that a script can still loop over. None is answered only when the list itself could not be
    // made.
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        // CPython does not accept a result while an exception is pending, so the failed
        // allocation's error goes to Sapline before None is answered.
        Sapline::check_error();
        return Sapline::ret_none();
    }
    MousePickerSystemInterface* picker = playerPicker(*this, "pickHotspot");
    ApplicationInterface* application = need<ApplicationInterface>("pickHotspot");
    if (picker == nullptr || application == nullptr)
    {
        return list;
    }
    TVectorPickerTraps traps;
    picker->pickTrap(point, traps);
    // The pick has already run at this point. Without focus its traps are dropped and the answer
    // is an empty list, so moving this test up would also skip the call to the picker.
    if (application->isFocus() == false)
    {
        return list;
    }
    for (MousePickerTrapInterface* trap : traps)
    {
        PyObject* embed = trap->getPickerEmbed();
        // A trap with no script object is left out, so the list can be shorter than the traps
        // found. The rest keep the picker's order.
        if (embed != nullptr)
        {
            Sapline::list_appenditem(list, embed);
        }
    }
    return list;
}

bool NodeScriptMethod::s_testHotspot(HotSpot* a, HotSpot* b)
{
    if (a == nullptr || b == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("testHotspot: a hot spot is None");
        return false;
    }
    // Both outlines are compared in world space, so hot spots under different parents can be
    // tested. Boost's intersects is also true when the polygons only touch or when one lies wholly
    // inside the other.
    return boost::geometry::intersects(s_getWorldPolygon(a), s_getWorldPolygon(b));
}

Polygon NodeScriptMethod::s_polygon_wm(const Polygon& polygon, const gx::mat4f& matrix)
{
    // The result goes into a new polygon, so the one the script passed in stays unchanged.
    Polygon out;
    polygonTransform(out, polygon, matrix);
    return out;
}
} // namespace Ostrel
