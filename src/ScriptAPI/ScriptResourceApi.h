#pragma once

// The resource side of the engine module "Ostrel": the script classes of the resources, their mixins and
// the thread task.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Registers "Scriptable", "Identity", "Resource", "Reference", "ResourceReference", the resource classes
// and "Task" in the current module, in this order (after the constants and before the node classes).
// Scripts cannot construct any of them. False, with one log line, when a registration failed.
bool registerResourceClasses(ServiceProviderInterface* provider);
} // namespace Ostrel
