#pragma once

// The entity side of the engine module "Ostrel": the script classes that games derive their entities,
// arrows and scenes from, and the module functions that register those classes as prototypes and make
// entities from them.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Gives the script service the class wrappers of "Entity" and "Scene" (the one of "Arrow" comes with the
// other class wrappers), then registers the classes "Entity" (base Node), "Arrow" and "Scene" (base Entity
// each) in the current module, after the node classes. Calling one of them, or a script class derived
// from it, makes a node of that type through the node service; the new script object is the node's own.
// False, with one log line, when a registration failed.
bool registerEntityClasses(ServiceProviderInterface* provider);

// The entity API, once, last of the script API: `registerEntityClasses`, then the holder of the entity
// functions and the module functions "addEntityPrototype", "addScenePrototype", "addArrowPrototype",
// "createEntity" and "importEntity" in the current module. False, with one log line, when a registration
// failed (or the API is registered already).
bool registerEntityApi(ServiceProviderInterface* provider);
// Takes the holder away from its module functions (later calls fail without reaching it) and deletes it.
// Run before the interpreter stops; nothing when the API is not registered.
void unregisterEntityApi();
} // namespace Ostrel
