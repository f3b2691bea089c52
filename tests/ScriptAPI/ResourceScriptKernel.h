#pragma once

// The script API's entity kernel (the node API registered, the application's node prototypes) with the
// application's resource prototypes, the codec service with the image codecs and the application's "png"
// and "hit" extensions, the recording render system under the real texture manager, the loader, the
// key-frame service, the resource manager and the text manager. The temporary folder "pack" is mounted as the
// pack, "user" as the user's group; resource files are written by tools/make_metadata.py, pictures by
// ImageMagick.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Nodes/EntityTestKernel.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class ResourceScriptKernel : public EntityTestKernel
{
public:
    ResourceScriptKernel()
    {
        ServiceProviderInterface* services = provider();
        EXPECT_TRUE(registerResourcePrototypes(services));
        EXPECT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(services);
        services->registerService("CodecService", m_codecs);
        EXPECT_TRUE(createImageCodecPlugin(&m_imageCodecs));
        EXPECT_TRUE(m_imageCodecs->initialize(services));
        m_codecs->registerCodecExt("png", str("pngImage"));
        m_codecs->registerCodecExt("hit", str("hitPick"));
        m_system.setServiceProvider(services);
        services->registerService("RenderSystem", &m_system);
        EXPECT_TRUE(createRenderTextureManager(&m_textures));
        services->registerService("RenderTextureManager", m_textures);
        EXPECT_TRUE(m_textures->initialize());
        createLoaderEngine(&m_loader);
        services->registerService("LoaderService", m_loader);
        EXPECT_TRUE(createMovieKeyFrameManager(&m_keyFrames));
        m_keyFrames->setServiceProvider(services);
        services->registerService("MovieKeyFrameService", m_keyFrames);
        EXPECT_TRUE(createTextManager(&m_texts));
        m_texts->setServiceProvider(services);
        services->registerService("TextService", m_texts);
        EXPECT_TRUE(createResourceManager(&m_resources));
        services->registerService("ResourceService", m_resources);
        EXPECT_TRUE(mountDir("pack", "pack"));
        EXPECT_TRUE(mountDir("user", "user"));
    }

    ~ResourceScriptKernel()
    {
        ServiceProviderInterface* services = provider();
        // The nodes give their resource references back while the resources live.
        destroyNodes();
        services->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        services->unregisterService("TextService");
        destroyTextManager(m_texts);
        services->unregisterService("MovieKeyFrameService");
        destroyMovieKeyFrameManager(m_keyFrames);
        services->unregisterService("LoaderService");
        destroyLoaderEngine(m_loader);
        m_textures->finalize();
        services->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_textures);
        services->unregisterService("RenderSystem");
        m_imageCodecs->finalize();
        services->unregisterService("CodecService");
        destroyCodecEngine(m_codecs);
    }

    ResourceScriptKernel(const ResourceScriptKernel&) = delete;
    ResourceScriptKernel& operator=(const ResourceScriptKernel&) = delete;

    // Writes the resource file of the records into the pack (one data block of the name) and loads it.
    bool loadResources(const std::vector<std::string>& records, const std::string& file = "resources.bin",
                       const std::string& block = "Block")
    {
        std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"" + block + "\", \"Resources\": [";
        for (size_t i = 0; i != records.size(); ++i)
        {
            json += (i != 0 ? ", " : "") + records[i];
        }
        metadata(file, json + "]}");
        return m_resources->loadResource(str("pack"), str(file.c_str()));
    }

    // Writes a metadata file of the pack from its JSON description.
    void metadata(const std::string& file, const std::string& json) const
    {
        write("pack/" + file + ".json", json);
        const std::string path = (dir().path() / "pack" / file).string();
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                             "' file '" + path + ".json' -o '" + path + "'"),
                  0)
            << file;
    }

    // A picture of the pack drawn by ImageMagick from its arguments (e.g. "-size 4x2 xc:red").
    void picture(const std::string& file, const std::string& drawing) const
    {
        ASSERT_EQ(
            runCommand("convert " + drawing + " png32:'" + (dir().path() / "pack" / file).string() + "'"), 0)
            << file;
    }

    template <class T = ResourceReference> T* resource(const char* name) const
    {
        ResourceReference* found = nullptr;
        return m_resources->hasResource(str(name), &found) ? dynamic_cast<T*>(found) : nullptr;
    }

    // A node of the prototypes, named, destroyed before the resources go unless it has a parent then.
    template <class T> T* node(const char* type, const char* name)
    {
        auto* made = dynamic_cast<T*>(nodes()->createNode(str(type)));
        EXPECT_NE(made, nullptr) << type;
        if (made != nullptr)
        {
            made->setName(str(name));
            m_holders.emplace_back(made);
        }
        return made;
    }
    void destroyNodes()
    {
        for (NodeWeak& weak : m_holders)
        {
            if (weak && weak->getParent() == nullptr)
            {
                weak->destroy();
            }
        }
        m_holders.clear();
    }

    ResourceServiceInterface* resources() const { return m_resources; }
    TextServiceInterface* texts() const { return m_texts; }

private:
    RecordingRenderSystem m_system;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    MovieKeyFrameServiceInterface* m_keyFrames = nullptr;
    TextServiceInterface* m_texts = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    std::vector<NodeWeak> m_holders;
};
} // namespace Ostrel::Tests
