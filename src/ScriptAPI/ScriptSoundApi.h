#pragma once

// The sound, voice and music functions of the engine module "Ostrel".

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
class SoundScriptMethod;

// Makes the one holder of the sound functions and binds its 33 registrations in their order into the
// current module; "musicSetVolume" is bound twice, and the second (the music amplifier's volume) is the
// one scripts see. False, with one log line, when a registration failed (the holder then stays, so that
// unregisterSoundApi takes it away from what was bound) or the API is registered already.
bool registerSoundApi(ServiceProviderInterface* provider);
// Takes the holder away from every function bound to it, discards the sounds its play functions started
// that have not stopped (their callbacks are not called), then deletes it. Run while the sound service and
// the interpreter still stand; nothing when the API is not registered.
void unregisterSoundApi();
// The holder while the sound API is registered, else null.
SoundScriptMethod* getSoundScriptMethod();
} // namespace Ostrel
