#pragma once

// A service the test plug-ins find through the provider ("PluginTestRecorder") and tell what happens to
// them, so a test sees the order of initialise and finalise from the plug-in's side.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel::Tests
{
class PluginTestRecorder : public ServiceInterface
{
public:
    // `event` is "initialize" or "finalize"; `library` the file name of the plug-in's library.
    virtual void record(const char* event, const char* library) = 0;

protected:
    ~PluginTestRecorder() = default;
};
} // namespace Ostrel::Tests
