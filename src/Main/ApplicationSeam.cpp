// The seam to the application subsystem: the executable makes the real application here. The host's
// tests define these functions themselves, with an application of their own.

#include "Game/Application.h"

namespace Ostrel
{
bool createApplication(ApplicationInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Application();
    return true;
}

void destroyApplication(ApplicationInterface* application)
{
    delete static_cast<Application*>(application);
}

const char* getBuildRevision()
{
    return "3122";
}
} // namespace Ostrel
