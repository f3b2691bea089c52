#pragma once

// The engine's names for scripts: the value class "ConstString", the module function
// "createConstString" and the object "Consts" with the engine's ready-made names.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

struct _object;
using PyObject = _object;

namespace Ostrel
{
// The holder of the constants module's functions; its script object is the module's "Consts".
class ConstsScriptMethod
{
public:
    explicit ConstsScriptMethod(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

    // "createConstString": the object stringized through the script service, as a "ConstString"; null
    // (the call fails) for an object that is not a text.
    PyObject* createConstString(PyObject* object);

private:
    ServiceProviderInterface* m_serviceProvider;
};

// Registers "ConstString", "ConstsScriptMethod", "createConstString" and "Consts" in the current module
// (after the script service's initialize). False, with one log line, when a registration failed.
bool registerConstsApi(ServiceProviderInterface* provider);
// Sets the module's "Consts" to None and frees the holder; "createConstString" then fails its calls.
void unregisterConstsApi();
} // namespace Ostrel
