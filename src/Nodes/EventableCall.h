#pragma once

#include <cstdint>

struct _object;
using PyObject = _object;

namespace Ostrel
{
class ServiceProviderInterface;

// One call of an event's script handler that must answer None, built on the stack for the call. The
// handler keeps a reference of its own for the whole call, so a handler that rebinds or removes its event
// while it runs stays alive until the call is over.
class EventableCall
{
public:
    // `event` names the handler in log lines; a null handler makes `call` do nothing.
    EventableCall(ServiceProviderInterface* provider, int32_t event, PyObject* handler)
        : m_serviceProvider(provider), m_event(event), m_handler(handler)
    {
    }

    // Calls the handler through the script service with the values built by `format` ("()", "(O)",
    // "(OIIO)", ...). An answer other than None is logged and dropped; a handler that raised was printed
    // and cleared by the script service.
    void call(const char* format, ...);

private:
    ServiceProviderInterface* m_serviceProvider;
    int32_t m_event;
    PyObject* m_handler;
};

// One call of an event's handler whose answer is used: a truth value (`bool`: a script bool, int or float,
// non-zero being true) or a script object (`PyObject*`, taken as it is). Built on the stack for the call;
// the handler is held as by `EventableCall`.
template <class T> class EventableCallReturn
{
public:
    EventableCallReturn(ServiceProviderInterface* provider, int32_t event, PyObject* handler)
        : m_serviceProvider(provider), m_event(event), m_handler(handler)
    {
    }

    // True with the answer in `out`. False with `defaultValue` in `out` when there is no handler, the
    // handler raised, answered None (logged) or answered something that does not convert (the conversion
    // error printed and cleared, so that no script error stays pending). A script object in `out` is a
    // new reference in every case (a null default stays null).
    bool call(T& out, const T& defaultValue, const char* format, ...);

private:
    ServiceProviderInterface* m_serviceProvider;
    int32_t m_event;
    PyObject* m_handler;
};

extern template class EventableCallReturn<bool>;
extern template class EventableCallReturn<PyObject*>;
} // namespace Ostrel
