#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

struct _object;
using PyObject = _object;

namespace Ostrel
{
class Entity;

// The steps the script service takes on an entity that a script class has made, in this order: the
// entity receives the service provider (Node::setServiceProvider), keeps the script object as its own
// (Scriptable::setEmbed, taking over the caller's reference), receives its type (Identity::setType) and
// its prototype name (Entity::setPrototype), and its script "onCreate" handler runs (Entity::onCreate).
// Before "onCreate", an entity that the call of its script class parked under the node service's holder
// of homeless nodes leaves it again: the entity belongs to the caller.
// Defined next to Entity by the scene graph.
void setupScriptEntity(Entity* entity, ServiceProviderInterface* provider, PyObject* embed,
                       const Tolvex::const_string& type, const Tolvex::const_string& prototype);

// The entity that a script object holds, found through the binding layer's cast of `Entity*` (or else of
// `Entity`); null when no such cast is registered or the object is not an entity. Throws nothing and
// leaves no script error pending (the binding layer's text is printed to the error log). Defined next to
// Entity by the scene graph.
Entity* extractScriptEntity(PyObject* object);
} // namespace Ostrel
