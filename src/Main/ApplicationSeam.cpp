// The seam to the application subsystem, which this build does not contain yet: no application is made,
// so the start-up ends where the application service would be created, and the shutdown runs.

#include "Kernel/Platform/ApplicationInterface.h"

#include <cstdio>

namespace Ostrel
{
bool createApplication(ApplicationInterface** out)
{
    if (out != nullptr)
    {
        *out = nullptr;
    }
    std::fprintf(stderr,
                 "enginehost: this build has no application subsystem; start-up ends before the game\n");
    return false;
}

void destroyApplication(ApplicationInterface*) {}

const char* getBuildRevision()
{
    return "3122";
}
} // namespace Ostrel
