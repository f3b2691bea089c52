#pragma once

// The value classes and casts that the adapter tests bind, registered the way the script API registers
// its math and constant-string classes: pod classes built in place, with members, item access, text
// form, hash, comparison and conversion of foreign values; and casts for the container types.

#include "SaplineTestSupport.h"

#include "Kernel/ColourValue.h"
#include "Kernel/ConstString.h"
#include "Kernel/Math.h"
#include "Kernel/Polygon.h"
#include "Kernel/Rect.h"
#include "Kernel/Resolution.h"
#include "Kernel/Viewport.h"
#include "Support/TestKernel.h"

#include <map>
#include <string>
#include <vector>

namespace Sapline::Tests
{
// The kernel whose string service makes the constant strings; lives until the process ends.
Ostrel::Tests::TestKernel& kernel();
Tolvex::const_string str(const char* text);

// Registers the value classes in the test module ("SaplineTest"), once: "vec2f", "vec3f", "vec4f",
// "box2f", "quatf", "Resolution", "Color", "Rect", "Viewport", "Polygon", "ConstString"; and the casts
// of the narrow-string vector, wide-string vector, byte vector and name-to-wide-string map.
void registerValueClasses();

// Counts the item reads of the vectors' item functions (those past the end included).
extern int s_itemReads;

// The script object bound in `__main__` under `name` (borrowed).
PyObject* mainObject(const char* name);
} // namespace Sapline::Tests
