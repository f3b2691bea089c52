#pragma once

// Playlist resources of the tests, built the way the playlist resource class is, made and handed out by
// the real resource manager.

#include "Services/Music/PlaylistResourceInterface.h"
#include "Services/PrototypeGenerator.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceVisitor.h"
#include "Services/Consts.h"
#include "Support/TestKernel.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A playlist resource as the playlist resource class is built: a resource with the playlist interface.
class TestPlaylistResource final : public ResourceReference, public PlaylistResourceInterface
{
public:
    const PlaylistTracks& getTracks() const override { return tracks; }
    bool getLoop() const override { return loop; }
    bool getShuffle() const override { return shuffle; }
    void accept(ResourceVisitor* visitor) override { visitor->visit(this); }

    PlaylistTracks tracks;
    bool loop = true;
    bool shuffle = false;
    int compiles = 0;
    int releases = 0;

protected:
    bool _compile() override
    {
        ++compiles;
        return true;
    }
    void _release() override { ++releases; }
};

// A resource of another class.
class TestOtherResource final : public ResourceReference
{
public:
    void accept(ResourceVisitor* visitor) override { visitor->visit(this); }
};

// The resource manager with what it makes resources through (the constants and the prototype service)
// and the prototypes of the two test classes, registered under their keys and torn down in the reverse
// order. The manager owns the resources it makes.
class PlaylistResources
{
public:
    explicit PlaylistResources(TestKernel& kernel) : m_kernel(kernel)
    {
        ServiceProviderInterface* provider = kernel.provider();
        createConsts(&m_consts);
        provider->registerService("Consts", m_consts);
        m_consts->initialize();
        createPrototypeManager(&m_prototypes);
        provider->registerService("PrototypeService", m_prototypes);
        m_prototypes->addPrototype(m_consts->c_Resource, kernel.str("TestPlaylist"),
                                   new ResourcePrototypeGenerator<TestPlaylistResource>(provider));
        m_prototypes->addPrototype(m_consts->c_Resource, kernel.str("TestOtherResource"),
                                   new ResourcePrototypeGenerator<TestOtherResource>(provider));
        createResourceManager(&m_resources);
        provider->registerService("ResourceService", m_resources);
    }

    ~PlaylistResources()
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        provider->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(m_prototypes);
        provider->unregisterService("Consts");
        destroyConsts(m_consts);
    }

    PlaylistResources(const PlaylistResources&) = delete;
    PlaylistResources& operator=(const PlaylistResources&) = delete;

    // A playlist resource of the pack, with the files as its tracks (codec "oggSound").
    TestPlaylistResource* playlist(const char* name, const char* pack, const std::vector<std::string>& files,
                                   bool loop, bool shuffle = false)
    {
        auto* resource = static_cast<TestPlaylistResource*>(m_resources->createResource(
            m_kernel.str(pack), m_kernel.str("Music"), m_kernel.str(name), m_kernel.str("TestPlaylist")));
        if (resource == nullptr)
        {
            return nullptr;
        }
        for (const std::string& file : files)
        {
            resource->tracks.push_back(
                PlaylistTrack{m_kernel.str(file.c_str()), m_kernel.str("oggSound"), 1.f});
        }
        resource->loop = loop;
        resource->shuffle = shuffle;
        return resource;
    }

    ResourceReference* other(const char* name)
    {
        return m_resources->createResource(m_kernel.str("Pack"), m_kernel.str("Music"), m_kernel.str(name),
                                           m_kernel.str("TestOtherResource"));
    }

    ResourceServiceInterface* service() const { return m_resources; }

private:
    TestKernel& m_kernel;
    Consts* m_consts = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
};
} // namespace Ostrel::Tests
