#pragma once

// The node, prototype and script services of a benchmark with the application's node prototypes and the
// script API registered as the application does (constants, math classes, the node API); a benchmark
// adds its own registrations and nodes, and destroys its nodes before the world goes.

#include "Game/GamePrototypes.h"
#include "Nodes/NodeBenchServices.h"
#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"

namespace Ostrel::Bench
{
class ScriptNodeWorld
{
public:
    ScriptNodeWorld()
    {
        ServiceProviderInterface* provider = m_services.provider();
        createNodeManager(&m_nodes);
        provider->registerService("NodeService", m_nodes);
        createPrototypeManager(&m_prototypes);
        provider->registerService("PrototypeService", m_prototypes);
        createScriptEngine(&m_script);
        provider->registerService("ScriptService", m_script);
        if (!m_nodes->initialize() || !registerNodePrototypes(provider) || !m_script->initialize())
        {
            return;
        }
        m_running = true;
        m_registered = registerConstsApi(provider) && registerMathApi(provider) && registerNodeApi(provider);
    }
    ~ScriptNodeWorld()
    {
        m_nodes->finalize();
        if (m_running)
        {
            unregisterConstsApi();
            unregisterNodeApi();
            m_script->finalize();
        }
        ServiceProviderInterface* provider = m_services.provider();
        provider->unregisterService("ScriptService");
        destroyScriptEngine(m_script);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(m_prototypes);
        provider->unregisterService("NodeService");
        destroyNodeManager(m_nodes);
    }
    ScriptNodeWorld(const ScriptNodeWorld&) = delete;
    ScriptNodeWorld& operator=(const ScriptNodeWorld&) = delete;

    // The interpreter runs and every registration passed.
    bool registered() const { return m_registered; }
    ServiceProviderInterface* provider() const { return m_services.provider(); }
    NodeServiceInterface* nodes() const { return m_nodes; }
    ScriptServiceInterface* script() const { return m_script; }

private:
    Services m_services;
    NodeServiceInterface* m_nodes = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    ScriptServiceInterface* m_script = nullptr;
    bool m_running = false;
    bool m_registered = false;
};
} // namespace Ostrel::Bench
