/*
 * Runs one script handler for one event and judges its answer. Both call methods hold a reference
 * on the handler, pass the format and values through askHandler to the script service, then log,
 * convert or replace the answer and release it. The returning form fills `out` on each path, with
 * the converted answer or the caller's default.
 */
#include "Nodes/EventableCall.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/Eventable.h"
#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/ScriptServiceInterface.h"

#include <cstdarg>

namespace Ostrel
{
namespace
{
// One reference of the handler for the length of the call and of the lines logged after it.
class HeldHandler
{
public:
    explicit HeldHandler(PyObject* handler) : m_handler(handler) { Sapline::incref(m_handler); }
    ~HeldHandler() { Sapline::decref(m_handler); }
    // A copy would release the same reference twice.
    HeldHandler(const HeldHandler&) = delete;
    HeldHandler& operator=(const HeldHandler&) = delete;

private:
    PyObject* m_handler;
};

const char* textOf(PyObject* object)
{
    const char* text = Sapline::object_repr(object);
    return text != nullptr ? text : "";
}

// The handler's answer (a new reference), or null when it raised (printed and cleared) or when there is no
// script service.
PyObject* askHandler(ServiceProviderInterface* provider, const char* operation, int32_t event,
                     PyObject* handler, const char* format, va_list values)
{
    // The values are passed on as they are; starting and ending the va_list stays with the calling
    // method.
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    if (script == nullptr)
    {
        LOGGER_ERROR(provider)("%s '%s' no script service", operation, getEventName(event));
        return nullptr;
    }
    return script->askFunctionVA(handler, format, values);
}

bool convertAnswer(PyObject* answer, bool& out)
{
    if (Sapline::extract_bool(answer, out))
    {
        return true;
    }
    // Printed and cleared here: left pending, it would make the interpreter fail the next call.
    Sapline::error_extract_scalar(answer, Sapline::type_name<bool>());
    Sapline::check_error();
    return false;
}

bool convertAnswer(PyObject* answer, PyObject*& out)
{
    // The caller releases `answer` right after the conversion, so `out` needs a reference of its
    // own.
    Sapline::incref(answer);
    out = answer;
    return true;
}

void storeDefault(bool& out, bool value)
{
    out = value;
}

void storeDefault(PyObject*& out, PyObject* value)
{
    // `out` is overwritten without releasing what it held, so callers must not pass a variable
    // that still owns a reference.
    Sapline::incref(value);
    out = value;
}
} // namespace

void EventableCall::call(const char* format, ...)
{
    if (m_handler == nullptr)
    {
        return;
    }
    HeldHandler held(m_handler);
    va_list values;
    va_start(values, format);
    PyObject* answer =
        askHandler(m_serviceProvider, "EventableCall::call", m_event, m_handler, format, values);
    va_end(values);
    if (answer == nullptr)
    {
        return;
    }
    if (!Sapline::is_none(answer))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Eventable: '%s' '%s' must return 'None', but return '%s'", getEventName(m_event), textOf(m_handler),
         textOf(answer));
    }
    // Released after the log line, which still reads its text.
    Sapline::decref(answer);
}

template <class T> bool EventableCallReturn<T>::call(T& out, const T& defaultValue, const char* format, ...)
{
    if (m_handler == nullptr)
    {
        storeDefault(out, defaultValue);
        return false;
    }
    HeldHandler held(m_handler);
    va_list values;
    va_start(values, format);
    PyObject* answer =
        askHandler(m_serviceProvider, "EventableCallReturn::call", m_event, m_handler, format, values);
    va_end(values);
    if (answer == nullptr)
    {
        storeDefault(out, defaultValue);
        return false;
    }
    // None is refused before any conversion, for PyObject* too, so a script object handed out is
    // not None unless it is the default.
    if (Sapline::is_none(answer))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Eventable: '%s' '%s' must return '%s', but return '%s'", getEventName(m_event), textOf(m_handler),
         Sapline::type_name<T>(), textOf(answer));
        Sapline::decref(answer);
        storeDefault(out, defaultValue);
        return false;
    }
    const bool converted = convertAnswer(answer, out);
    Sapline::decref(answer);
    if (!converted)
    {
        // Overwrites whatever a failed conversion may have left in `out`.
        storeDefault(out, defaultValue);
    }
    return converted;
}

// The template's body is visible in this file alone. A further type needs an instantiation here,
// its extern declaration in the header, and convertAnswer and storeDefault overloads that accept
// it.
template class EventableCallReturn<bool>;
template class EventableCallReturn<PyObject*>;
} // namespace Ostrel
