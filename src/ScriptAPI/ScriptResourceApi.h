#pragma once

// The resource side of the engine module "Ostrel": the script classes of the resources, their mixins and
// the thread task.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// The runs of classes that the node API (ScriptNodeApi.h) interleaves with the node classes, in the
// current module. Scripts cannot construct any of them. False, with one log line, when a registration
// failed.
// "Scriptable" and "Identity".
bool registerIdentityClasses(ServiceProviderInterface* provider);
// "Resource", "Reference", "ResourceReference" and the resource classes (after "Transformation3D").
bool registerResourceClasses(ServiceProviderInterface* provider);
// "Task" (after "Node").
bool registerTaskClass(ServiceProviderInterface* provider);
} // namespace Ostrel
