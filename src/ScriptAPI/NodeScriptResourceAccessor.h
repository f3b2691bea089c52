#pragma once

// The resource accessors of the node classes: scripts get and set a node's resource by its name.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Log/Logger.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "ScriptAPI/NodeScriptMethod.h"

namespace Ostrel
{
// The name of the node's resource; the empty name after the warning "<type>_getResource <name> resource is
// null" when the node holds none.
template <class N, class R>
const const_string& getResourceName(const NodeScriptMethod& method, const N* node, const R* resource)
{
    if (resource == nullptr)
    {
        LOGGER_WARNING(method.getServiceProvider())
        ("%s_getResource %s resource is null", node->getType().c_str(), node->getName().c_str());
        return const_string::none();
    }
    return resource->getName();
}

// Looks the name up without compiling it or taking a reference, and hands the node only a resource of the
// class its setter takes: a missing name, or a resource of another class, gives the warning
// "<type>_setResource <name> not found resource <resource>" and the node keeps its resource.
template <class N, class Owner, class R>
void setResourceByName(const NodeScriptMethod& method, const char* function, N* node,
                       const const_string& name, void (Owner::*setter)(R*))
{
    auto* resources = method.need<ResourceServiceInterface>(function);
    if (resources == nullptr)
    {
        return;
    }
    R* resource = dynamic_cast<R*>(resources->getResourceReference(name));
    if (resource == nullptr)
    {
        LOGGER_WARNING(method.getServiceProvider())
        ("%s_setResource %s not found resource %s", node->getType().c_str(), node->getName().c_str(),
         name.c_str());
        return;
    }
    (node->*setter)(resource);
}
} // namespace Ostrel
