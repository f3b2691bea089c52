#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <string>

namespace Ostrel
{
// A plug-in object. No base and no virtual destructor: the library makes it and only its own finalize
// ends it.
class PluginInterface
{
public:
    // Takes the provider, registers what the plug-in offers and answers whether it is usable.
    virtual bool initialize(ServiceProviderInterface* serviceProvider) = 0;
    // Withdraws what the plug-in registered and disposes of it; the object is not touched afterwards.
    virtual void finalize() = 0;

protected:
    ~PluginInterface() = default;
};

// The entry point every plug-in library exports as "dllCreatePlugin" (C linkage): true with a plug-in
// object stored in `plugin` when the library could make one.
using DllCreatePluginFunction = bool (*)(PluginInterface** plugin);

// Loads plug-in libraries by path and keeps each library and its plug-in until unloaded.
class PluginServiceInterface : public ServiceInterface
{
public:
    // The plug-in of the path, loaded and initialised on first request; null on failure (logged).
    virtual PluginInterface* loadPlugin(const std::wstring& path) = 0;
    // Finalises the plug-in of the path and frees its library; nothing for a path not loaded.
    virtual void unloadPlugin(const std::wstring& path) = 0;

protected:
    ~PluginServiceInterface() = default;
};

OSTREL_SERVICE_KEY(PluginServiceInterface, "PluginService");
} // namespace Ostrel
