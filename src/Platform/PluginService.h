#pragma once

#include "Kernel/Platform/DynamicLibraryInterface.h"
#include "Kernel/Platform/PluginInterface.h"

#include <map>
#include <string>
#include <utility>

namespace Ostrel
{
class PluginService final : public ServiceBase<PluginServiceInterface>
{
public:
    PluginService();
    ~PluginService();
    PluginService(const PluginService&) = delete;
    PluginService& operator=(const PluginService&) = delete;

    PluginInterface* loadPlugin(const std::wstring& path) override;
    void unloadPlugin(const std::wstring& path) override;

private:
    using Entry = std::pair<DynamicLibraryInterface*, PluginInterface*>;

    // Every loaded plug-in by its path, compared exactly.
    std::map<std::wstring, Entry> m_plugins;
    std::string m_symbolName;
};

bool createPluginService(PluginServiceInterface** out);
// Finalises every plug-in in path order, frees its library, then frees the service.
void destroyPluginService(PluginServiceInterface* service);
} // namespace Ostrel
