// A plug-in library as the engine expects one: "dllCreatePlugin" makes a plug-in that reports its
// initialise and finalise to the test's recorder service and deletes itself in finalize.

#include "Kernel/Platform/PluginInterface.h"
#include "Platform/PluginTestRecorder.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
int s_created = 0;

const char* libraryName()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&libraryName), &info) == 0 || info.dli_fname == nullptr)
    {
        return "?";
    }
    const char* slash = strrchr(info.dli_fname, '/');
    return slash != nullptr ? slash + 1 : info.dli_fname;
}

class TestPlugin final : public Ostrel::PluginInterface
{
public:
    bool initialize(Ostrel::ServiceProviderInterface* provider) override
    {
        m_recorder =
            provider != nullptr
                ? static_cast<Ostrel::Tests::PluginTestRecorder*>(provider->getService("PluginTestRecorder"))
                : nullptr;
        if (m_recorder != nullptr)
        {
            m_recorder->record("initialize", libraryName());
        }
        return true;
    }

    void finalize() override
    {
        if (m_recorder != nullptr)
        {
            m_recorder->record("finalize", libraryName());
        }
        delete this;
    }

private:
    Ostrel::Tests::PluginTestRecorder* m_recorder = nullptr;
};
} // namespace

extern "C" __attribute__((visibility("default"))) bool dllCreatePlugin(Ostrel::PluginInterface** plugin)
{
    ++s_created;
    *plugin = new TestPlugin();
    return true;
}

// How often this copy of the library made a plug-in.
extern "C" __attribute__((visibility("default"))) int testPluginCreated()
{
    return s_created;
}
