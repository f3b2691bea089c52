#pragma once

// The helper functions of the engine module "Ostrel": 70 functions of one holder and 10 plain functions
// (random numbers, math, polygons, clocks, interpolators, accounts, texts, the application's switches and
// diagnostics).

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
class HelperScriptMethod;

// Once, after the node API and before the sound API, into the current module. False, with one log line,
// when a registration failed (what was added is then detached from the holder, which is deleted) or when
// the API is registered already.
bool registerHelperApi(ServiceProviderInterface* provider);
// Takes the holder away from every function bound to it, then deletes it; later calls of those functions
// fail without reaching it. Run after the game's end and before the interpreter stops; nothing when the
// API is not registered.
void unregisterHelperApi();
// The holder while the helper API is registered, else null.
HelperScriptMethod* getHelperScriptMethod();
} // namespace Ostrel
