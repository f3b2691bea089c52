#pragma once

// The managers a benchmark that loads node and resource content opens on its provider: the prototype and
// node managers (node and resource prototypes registered), the codec engine with the image codecs and one
// file extension bound to a decoder, and the resource manager. The benchmark opens and closes each part in
// its own order, around the services of its own: the nodes are finalized before the resources go, the
// managers destroyed last. What is still open when the object dies is closed then.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"

namespace Ostrel::Bench
{
class NodeManagers
{
public:
    NodeManagers() = default;
    NodeManagers(const NodeManagers&) = delete;
    NodeManagers& operator=(const NodeManagers&) = delete;
    ~NodeManagers()
    {
        closeResources();
        closeCodecs();
        close();
    }

    // The prototype and node managers; false when the node manager or a prototype fails.
    bool open(ServiceProviderInterface* provider)
    {
        m_provider = provider;
        createPrototypeManager(&m_prototypes);
        provider->registerService("PrototypeService", m_prototypes);
        createNodeManager(&m_nodes);
        provider->registerService("NodeService", m_nodes);
        return m_nodes->initialize() && registerNodePrototypes(provider) &&
               registerResourcePrototypes(provider);
    }

    // The codec engine and the image codecs, files ending in `extension` read by the decoder `codec`.
    void openCodecs(const char* extension, const char* codec)
    {
        createCodecEngine(&m_codecs);
        m_codecs->setServiceProvider(m_provider);
        m_provider->registerService("CodecService", m_codecs);
        createImageCodecPlugin(&m_imageCodecs);
        m_imageCodecs->initialize(m_provider);
        m_codecs->registerCodecExt(extension, Helper::stringizeString(m_provider, codec));
    }

    void openResources()
    {
        createResourceManager(&m_resources);
        m_provider->registerService("ResourceService", m_resources);
    }

    // The nodes' own end, before the resources they hold go.
    void finalizeNodes()
    {
        if (m_nodes != nullptr && !m_finalized)
        {
            m_nodes->finalize();
            m_finalized = true;
        }
    }

    void closeResources()
    {
        if (m_resources != nullptr)
        {
            m_provider->unregisterService("ResourceService");
            destroyResourceManager(m_resources);
            m_resources = nullptr;
        }
    }

    void closeCodecs()
    {
        if (m_imageCodecs != nullptr)
        {
            m_imageCodecs->finalize();
            m_imageCodecs = nullptr;
        }
        if (m_codecs != nullptr)
        {
            m_provider->unregisterService("CodecService");
            destroyCodecEngine(m_codecs);
            m_codecs = nullptr;
        }
    }

    // The node and prototype managers.
    void close()
    {
        finalizeNodes();
        if (m_nodes != nullptr)
        {
            m_provider->unregisterService("NodeService");
            destroyNodeManager(m_nodes);
            m_nodes = nullptr;
        }
        if (m_prototypes != nullptr)
        {
            m_provider->unregisterService("PrototypeService");
            destroyPrototypeManager(m_prototypes);
            m_prototypes = nullptr;
        }
    }

    NodeServiceInterface* nodes() const { return m_nodes; }
    ResourceServiceInterface* resources() const { return m_resources; }

private:
    ServiceProviderInterface* m_provider = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    NodeServiceInterface* m_nodes = nullptr;
    bool m_finalized = false;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
};
} // namespace Ostrel::Bench
