/*
 * Takes the pending OpenAL error, which alGetError also clears, and logs it under the bare file
 * name.
 */
#include "System/OALSoundSystem/OALError.h"

#include "Kernel/Log/Logger.h"

#include <AL/al.h>

#include <cstring>

namespace Ostrel
{
bool checkOALError(ServiceProviderInterface* provider, const char* file, int line)
{
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
    {
        return false;
    }
    // Without a current context OpenAL has no error texts.
    const ALchar* text = alGetString(error);
    // A path without a slash gives null here and is logged whole; "a/b.cpp" is logged as "b.cpp".
    const char* base = std::strrchr(file, '/');
    LOGGER_ERROR(provider)
    ("OAL Error: (%s %d) %d:%s", base != nullptr ? base + 1 : file, line, error,
     text != nullptr ? text : "unknown");
    return true;
}
} // namespace Ostrel
