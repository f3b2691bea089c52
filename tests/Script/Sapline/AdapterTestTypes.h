#pragma once

// The value classes and casts that the adapter tests bind: the script API's own registrations, and a
// value class of the tests with a hash and comparisons.

#include "SaplineTestSupport.h"

#include "Kernel/Values/ColourValue.h"
#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Kernel/Values/Rect.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Support/TestKernel.h"

#include <map>
#include <string>
#include <vector>

namespace Sapline::Tests
{
// The kernel whose string service makes the constant strings; lives until the process ends.
Ostrel::Tests::TestKernel& kernel();
Tolvex::const_string str(const char* text);

// A value class of the tests ("Pair"): text form "<Pair: a b>", a hash, ==, != and <, conversion of
// two-number tuples and lists, and an item access counting its reads in s_itemReads.
struct Pair
{
    float a = 0.0f;
    float b = 0.0f;
};

// Registers, once, into the test module ("SaplineTest"): the script API's constants, math value classes
// and value converters (with a script service that only stringizes), and "Pair".
void registerValueClasses();

// Counts the item reads of Pair's item function (those past the end included).
extern int s_itemReads;

// The script object bound in `__main__` under `name` (borrowed).
PyObject* mainObject(const char* name);
} // namespace Sapline::Tests
