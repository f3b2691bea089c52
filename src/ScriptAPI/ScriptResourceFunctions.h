#pragma once

// The node API's module functions on resources, movie resources, images, particle containers and hot-spot
// masks.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
class NodeScriptMethod;

// Binds the holder's resource, movie and image functions into the current module. False, with one log
// line, when a registration failed.
bool registerResourceFunctions(ServiceProviderInterface* provider, NodeScriptMethod* holder);
} // namespace Ostrel
