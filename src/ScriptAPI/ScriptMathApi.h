#pragma once

// The engine's small value types for scripts: "vec2f", "vec3f", "vec4f", "box2f", "Rect", "quatf",
// "Polygon", "Viewport", "Color" and "Resolution", each held by value inside its script objects.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Registers the ten value classes in the current module, in this order (after the constants). False,
// with one log line per class, when a registration failed.
bool registerMathApi(ServiceProviderInterface* provider);
} // namespace Ostrel
