#pragma once

// The entity side of the engine module "Ostrel": the script classes that games derive their entities and
// scenes from.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Gives the script service the class wrappers of "Entity" and "Scene", then registers the classes "Entity"
// (base Node) and "Scene" (base Entity) in the current module, after the node classes. Calling either
// class, or a script class derived from it, makes a node of that type through the node service; the new
// script object is the node's own. False, with one log line, when a registration failed.
bool registerEntityClasses(ServiceProviderInterface* provider);
} // namespace Ostrel
