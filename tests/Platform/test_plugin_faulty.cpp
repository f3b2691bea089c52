// A plug-in library that fails as the environment variable EH_TEST_PLUGIN_FAULT says: "create" answers
// false, "null" answers true without a plug-in, "initialize" makes a plug-in that refuses to initialise.

#include "Kernel/Platform/PluginInterface.h"

#include <cstdlib>
#include <cstring>

namespace
{
class RefusingPlugin final : public Ostrel::PluginInterface
{
public:
    bool initialize(Ostrel::ServiceProviderInterface*) override { return false; }
    void finalize() override {}
};

RefusingPlugin s_refusing;
} // namespace

extern "C" __attribute__((visibility("default"))) bool dllCreatePlugin(Ostrel::PluginInterface** plugin)
{
    const char* fault = getenv("EH_TEST_PLUGIN_FAULT");
    if (fault == nullptr || strcmp(fault, "create") == 0)
    {
        return false;
    }
    if (strcmp(fault, "null") == 0)
    {
        *plugin = nullptr;
        return true;
    }
    *plugin = &s_refusing;
    return true;
}
