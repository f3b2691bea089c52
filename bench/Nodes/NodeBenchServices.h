/*
 * Builds a service provider with three services in the constructor and takes it down in the
 * destructor, in reverse order. Each service is registered as soon as it is created, and code
 * under test reaches them through `provider()`.
 */
#pragma once

// The services a node's activation needs in a benchmark: names, the constants and the material group
// "Debug".

#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Services/Consts.h"
#include "Services/RenderMaterialServiceInterface.h"

namespace Ostrel::Bench
{
class Services
{
public:
    Services()
    {
        createServiceProvider(&m_provider);
        createStringizeService(&m_stringize);
        m_provider->registerService("StringizeService", m_stringize);
        createConsts(&m_consts);
        m_provider->registerService("Consts", m_consts);
        // Runs after both registrations, so names and constants can already be looked up on the
        // provider.
        m_consts->initialize();
        createRenderMaterialManager(&m_materials);
        m_provider->registerService("RenderMaterialManager", m_materials);
        m_materials->initialize();
    }
    ~Services()
    {
        // Finalized while still registered and while the constants and names it was set up with
        // exist.
        m_materials->finalize();
        m_provider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(m_materials);
        m_provider->unregisterService("Consts");
        destroyConsts(m_consts);
        m_provider->unregisterService("StringizeService");
        destroyStringizeService(m_stringize);
        destroyServiceProvider(m_provider);
    }
    // A copy would destroy the same services a second time.
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Borrowed: the pointer is good only while this object lives.
    ServiceProviderInterface* provider() const { return m_provider; }

private:
    ServiceProviderInterface* m_provider = nullptr;
    StringizeServiceInterface* m_stringize = nullptr;
    Consts* m_consts = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
};
} // namespace Ostrel::Bench
