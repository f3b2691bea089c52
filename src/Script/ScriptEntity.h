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
// Defined next to Entity by the scene graph.
void setupScriptEntity(Entity* entity, ServiceProviderInterface* provider, PyObject* embed,
                       const Tolvex::const_string& type, const Tolvex::const_string& prototype);
} // namespace Ostrel
