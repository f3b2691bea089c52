#pragma once

// The services a movie resource needs, over the metadata test kernel (a temporary folder mounted as the
// "dir" group "pack" with the loader): notifications, Consts, the prototype service with the application's
// resource prototypes, the key-frame service and the resource manager. Resource and key-frame files are
// written by tools/make_metadata.py.

#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Metadata/MetadataTestKernel.h"
#include "Resources/ResourceBaseServices.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Movie/ResourceMovie.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A JSON list of the given JSON objects.
inline std::string jsonList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i != items.size(); ++i)
    {
        out += (i != 0 ? ", " : "") + items[i];
    }
    return out + "]";
}

// A movie layer record: the plain attributes, then any further ones as JSON members.
inline std::string movieLayer(const std::string& name, uint32_t index, const std::string& type,
                              const std::string& fields = "")
{
    return "{\"Name\": \"" + name + "\", \"Parent\": 0, \"Source\": \"src_" + name + "\", \"Type\": \"" +
           type + "\", \"Index\": " + std::to_string(index) +
           ", \"In\": 0, \"Out\": 1000, \"StartInterval\": 0, \"BlendingMode\": \"BlendingModeNormal\"" +
           (fields.empty() ? "" : ", " + fields) + "}";
}

// A movie resource record with its fields as JSON members.
inline std::string movieRecord(const std::string& name, const std::string& fields)
{
    return "{\"record\": \"Meta_ResourceMovie\", \"Name\": \"" + name + "\", \"Type\": \"ResourceMovie\"" +
           (fields.empty() ? "" : ", " + fields) + "}";
}

class MovieTestKernel : public MetadataTestKernel
{
public:
    MovieTestKernel()
    {
        ServiceProviderInterface* provider = this->provider();
        EXPECT_TRUE(openResourceBaseServices(provider, m_notification, m_consts, m_prototypes));
        EXPECT_TRUE(createMovieKeyFrameManager(&m_keyFrames));
        m_keyFrames->setServiceProvider(provider);
        provider->registerService("MovieKeyFrameService", m_keyFrames);
        EXPECT_TRUE(createResourceManager(&m_resources));
        provider->registerService("ResourceService", m_resources);
    }

    ~MovieTestKernel()
    {
        ServiceProviderInterface* provider = this->provider();
        provider->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        provider->unregisterService("MovieKeyFrameService");
        destroyMovieKeyFrameManager(m_keyFrames);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(m_prototypes);
        provider->unregisterService("Consts");
        destroyConsts(m_consts);
        provider->unregisterService("NotificationService");
        destroyNotificationService(m_notification);
    }

    MovieKeyFrameManager* keyFrames() const { return static_cast<MovieKeyFrameManager*>(m_keyFrames); }
    ResourceServiceInterface* resources() const { return m_resources; }

    // Writes a key-frame file of the pack from the members of its root record (JSON).
    void keyFrameFile(const std::string& path, const std::string& members)
    {
        make(path, "{\"record\": \"Meta_KeyFramesPack\"" + (members.empty() ? "" : ", " + members) + "}");
    }

    // Writes the resource file `file` of the records and loads it through the resource manager.
    bool loadMovies(const std::vector<std::string>& records, const std::string& file = "movies.bin")
    {
        make(file, "{\"record\": \"Meta_DataBlock\", \"Name\": \"Movies\", \"Resources\": " +
                       jsonList(records) + "}");
        logger().clear();
        return m_resources->loadResource(str("pack"), str(file.c_str()));
    }

    ResourceMovie* movie(const char* name) const
    {
        ResourceReference* resource = nullptr;
        return m_resources->hasResource(str(name), &resource) ? dynamic_cast<ResourceMovie*>(resource)
                                                              : nullptr;
    }

    // The error lines since the last clear, without their newlines and without the manager's closing
    // line of a failed compile.
    std::vector<std::string> errorLines()
    {
        std::vector<std::string> out;
        for (std::string& line : errors())
        {
            if (line.find("ResourceManager::getResource") == std::string::npos)
            {
                out.push_back(std::move(line));
            }
        }
        return out;
    }

    Consts* consts() const { return m_consts; }

private:
    NotificationServiceInterface* m_notification = nullptr;
    Consts* m_consts = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    MovieKeyFrameServiceInterface* m_keyFrames = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
};
} // namespace Ostrel::Tests
