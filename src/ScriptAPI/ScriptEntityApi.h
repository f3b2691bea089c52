#pragma once

// The entity side of the engine module "Ostrel": the script classes that games derive their entities,
// arrows and scenes from.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Gives the script service the class wrappers of "Entity" and "Scene" (the one of "Arrow" comes with the
// other class wrappers), then registers the classes "Entity" (base Node), "Arrow" and "Scene" (base Entity
// each) in the current module, after the node classes. Calling one of them, or a script class derived
// from it, makes a node of that type through the node service; the new script object is the node's own.
// False, with one log line, when a registration failed.
bool registerEntityClasses(ServiceProviderInterface* provider);
} // namespace Ostrel
