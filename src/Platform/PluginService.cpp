/*
 * Loads plug-ins from dynamic libraries and keeps them in a map by path. `loadPlugin` opens the
 * library through the windows layer, finds its factory function, has that create the plug-in and
 * initialises it; a plug-in enters the map after all these steps have succeeded. `unloadPlugin`
 * and the destructor finalise the plug-in before they free its library, because the plug-in's code
 * lives there. The service provider must be set before the first load: the log, the layer lookup
 * and the plug-in itself use it.
 */
#include "Platform/PluginService.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"

namespace Ostrel
{
PluginService::PluginService() : m_symbolName("dllCreatePlugin") {}

PluginService::~PluginService()
{
    for (auto& [path, entry] : m_plugins)
    {
        entry.second->finalize();
        entry.first->destroy();
    }
    m_plugins.clear();
}

PluginInterface* PluginService::loadPlugin(const std::wstring& path)
{
    LOGGER_INFO(m_serviceProvider)("PluginService::loadPlugin get %ls", path.c_str());
    auto found = m_plugins.find(path);
    // A path that is already loaded gives back the same plug-in, without a second create or
    // initialize.
    if (found != m_plugins.end())
    {
        return found->second.second;
    }
    LOGGER_WARNING(m_serviceProvider)("PluginService::loadPlugin load %ls", path.c_str());

    WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(m_serviceProvider);
    DynamicLibraryInterface* library =
        windowsLayer != nullptr ? windowsLayer->loadDynamicLibrary(path) : nullptr;
    if (library == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PluginService::loadPlugin can't load %ls plugin [invalid load]", path.c_str());
        return nullptr;
    }
    // A library the service refuses is freed again at once: nothing of it is used afterwards.
    void* symbol = library->getSymbol(m_symbolName.c_str());
    if (symbol == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PluginService::loadPlugin can't load %ls plugin [dllCreatePlugin]", path.c_str());
        library->destroy();
        return nullptr;
    }
    // The symbol comes back untyped, so nothing here checks that the library's function really has
    // this signature.
    DllCreatePluginFunction create = reinterpret_cast<DllCreatePluginFunction>(symbol);
    PluginInterface* plugin = nullptr;
    if (!create(&plugin))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PluginService::loadPlugin can't load %ls plugin [invalid create]", path.c_str());
        library->destroy();
        return nullptr;
    }
    // The factory can report success and still leave the pointer null, so both results are tested.
    if (plugin == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PluginService::loadPlugin can't load %ls plugin [plugin is NULL]", path.c_str());
        library->destroy();
        return nullptr;
    }
    if (!plugin->initialize(m_serviceProvider))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PluginService::loadPlugin can't load %ls plugin [invalid initialize]", path.c_str());
        library->destroy();
        return nullptr;
    }
    m_plugins.emplace(path, Entry(library, plugin));
    return plugin;
}

void PluginService::unloadPlugin(const std::wstring& path)
{
    auto found = m_plugins.find(path);
    if (found == m_plugins.end())
    {
        // Unloading a path that isn't in the map does nothing.
        return;
    }
    found->second.second->finalize();
    found->second.first->destroy();
    m_plugins.erase(found);
}

bool createPluginService(PluginServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new PluginService();
    return true;
}

void destroyPluginService(PluginServiceInterface* service)
{
    if (service == nullptr)
    {
        return;
    }
    // The cast is unchecked: the service has to be one that `createPluginService` made.
    delete static_cast<PluginService*>(service);
}
} // namespace Ostrel
