#pragma once

// Playlist resources of the tests, built the way the playlist resource class is, and a resource registry
// that hands them out as "ResourceService" does (one reference per getResource, compiling on the first).

#include "Kernel/PlaylistResourceInterface.h"
#include "Kernel/ResourceServiceInterface.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceVisitor.h"

#include <map>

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

// Stands in for the resource manager: resources by name, each getResource taking one reference.
class TestResourceService final : public ServiceBase<ResourceServiceInterface>
{
public:
    void add(const const_string& name, ResourceReference* resource) { m_resources[name] = resource; }

    ResourceReference* getResource(const const_string& name) override
    {
        ++gets;
        auto found = m_resources.find(name);
        if (found == m_resources.end() || found->second->incrementReference() == 0)
        {
            return nullptr;
        }
        return found->second;
    }

    bool loadResource(const const_string&, const const_string&) override { return false; }
    ResourceReference* createResource(const const_string&, const const_string&, const const_string&,
                                      const const_string&) override
    {
        return nullptr;
    }
    ResourceReference* getResourceReference(const const_string&) const override { return nullptr; }
    bool hasResource(const const_string&, ResourceReference**) const override { return false; }
    bool validResource(const const_string&) const override { return false; }
    bool isResourceType(const const_string&, const const_string&) const override { return false; }
    void visitResources(ResourceVisitor*) const override {}
    void validateResources() const override {}
    bool directResourceCompile(const const_string&) override { return false; }
    void directResourceRelease(const const_string&) override {}

    int gets = 0;

private:
    std::map<const_string, ResourceReference*> m_resources;
};
} // namespace Ostrel::Tests
