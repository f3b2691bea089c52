#pragma once

// The services an image resource needs, over the metadata test kernel (a temporary folder mounted as the
// "dir" group "pack" with the loader): notifications, Consts, the prototype service with the resource
// classes registered, the codec service with the engine's image codecs and the "png"/"jpg" extensions,
// the texture service on a given render system, and the resource manager. Pictures are made by
// ImageMagick and cjpeg, resource files by tools/make_metadata.py.

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Codecs/CodecServiceInterface.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "System/RenderSystemInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Resources/ResourceServiceInterface.h"
#include "Metadata/MetadataTestKernel.h"
#include "Resources/ResourceBaseServices.h"
#include "Resources/ResourceReference.h"
#include "Services/Consts.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Tests
{
// Output of a shell command; empty when it fails.
inline std::string captureOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return out;
    }
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) != 0)
    {
        out.append(chunk, got);
    }
    if (pclose(pipe) != 0)
    {
        out.clear();
    }
    return out;
}

// One resource record: its kind, name, type and the rest of its attributes as JSON members.
inline std::string resourceRecord(const std::string& record, const std::string& name, const std::string& type,
                                  const std::string& fields = "")
{
    return "{\"record\": \"" + record + "\", \"Name\": \"" + name + "\", \"Type\": \"" + type + "\"" +
           (fields.empty() ? "" : ", " + fields) + "}";
}

inline std::string imageRecord(const std::string& name, const std::string& file,
                               const std::string& fields = "")
{
    return resourceRecord("Meta_ResourceImageDefault", name, "ResourceImageDefault",
                          "\"FilePath\": \"" + file + "\"" + (fields.empty() ? "" : ", " + fields));
}

// An animation of the frames (image name, delay) in order; no frames gives a record without sequences.
inline std::string animationRecord(const std::string& name,
                                   const std::vector<std::pair<std::string, float>>& frames)
{
    std::string sequences;
    for (const auto& [image, delay] : frames)
    {
        sequences += (sequences.empty() ? "" : ", ") + std::string("{\"ResourceName\": \"") + image +
                     "\", \"Delay\": " + std::to_string(delay) + "}";
    }
    return resourceRecord("Meta_ResourceAnimation", name, "ResourceAnimation",
                          frames.empty() ? "" : "\"Sequence\": [" + sequences + "]");
}

inline std::string dataBlock(const std::vector<std::string>& records, const std::string& name = "Images")
{
    std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"" + name + "\", \"Resources\": [";
    for (size_t i = 0; i != records.size(); ++i)
    {
        json += (i != 0 ? ", " : "") + records[i];
    }
    return json + "]}";
}

class ImageResourceKernel : public MetadataTestKernel
{
public:
    // Over the render system given; with `textures`, the texture service of whoever registered that render
    // system (a render window of the tests) is used instead of one of the kernel's own.
    void setUp(RenderSystemInterface* system, RenderTextureServiceInterface* textures = nullptr)
    {
        ServiceProviderInterface* provider = this->provider();
        ASSERT_TRUE(openResourceBaseServices(provider, m_notification, m_consts, m_prototypes));
        ASSERT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(provider);
        provider->registerService("CodecService", m_codecs);
        ASSERT_TRUE(createImageCodecPlugin(&m_imageCodecs));
        ASSERT_TRUE(m_imageCodecs->initialize(provider));
        m_codecs->registerCodecExt("png", str("pngImage"));
        m_codecs->registerCodecExt("jpg", str("jpegImage"));
        if (textures != nullptr)
        {
            m_textures = textures;
        }
        else
        {
            m_system = system;
            system->setServiceProvider(provider);
            provider->registerService("RenderSystem", system);
            ASSERT_TRUE(createRenderTextureManager(&m_textures));
            m_ownTextures = true;
            m_textures->setServiceProvider(provider);
            provider->registerService("RenderTextureManager", m_textures);
            ASSERT_TRUE(m_textures->initialize());
        }
        ASSERT_TRUE(createResourceManager(&m_resources));
        provider->registerService("ResourceService", m_resources);
    }

    void tearDown()
    {
        ServiceProviderInterface* provider = this->provider();
        endResources();
        if (m_textures != nullptr && !m_ownTextures)
        {
            m_textures = nullptr;
        }
        if (m_textures != nullptr)
        {
            m_textures->finalize();
            provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
            m_textures = nullptr;
            m_ownTextures = false;
        }
        if (m_system != nullptr)
        {
            provider->unregisterService("RenderSystem");
            m_system = nullptr;
        }
        if (m_imageCodecs != nullptr)
        {
            m_imageCodecs->finalize();
            m_imageCodecs = nullptr;
        }
        if (m_codecs != nullptr)
        {
            provider->unregisterService("CodecService");
            destroyCodecEngine(m_codecs);
            m_codecs = nullptr;
        }
        if (m_prototypes != nullptr)
        {
            provider->unregisterService("PrototypeService");
            destroyPrototypeManager(m_prototypes);
            m_prototypes = nullptr;
        }
        if (m_consts != nullptr)
        {
            provider->unregisterService("Consts");
            destroyConsts(m_consts);
            m_consts = nullptr;
        }
        if (m_notification != nullptr)
        {
            provider->unregisterService("NotificationService");
            destroyNotificationService(m_notification);
            m_notification = nullptr;
        }
    }

    // Destroys the resource manager: every reference still held goes back, then every resource goes.
    void endResources()
    {
        if (m_resources != nullptr)
        {
            provider()->unregisterService("ResourceService");
            destroyResourceManager(m_resources);
            m_resources = nullptr;
        }
    }

    std::string path(const std::string& name) const { return (dir().path() / name).string(); }

    // A picture made by ImageMagick from an image description ("xc:red", "gradient:red-blue", ...) in a
    // format ("png32", "png24", ...).
    void picture(const std::string& name, uint32_t width, uint32_t height, const std::string& spec,
                 const std::string& format = "png32")
    {
        ASSERT_EQ(runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                             spec + " " + format + ":'" + path(name) + "'"),
                  0);
    }
    // A JPEG written by cjpeg from an ImageMagick picture.
    void jpeg(const std::string& name, uint32_t width, uint32_t height, const std::string& spec)
    {
        const std::string ppm = path(name + ".ppm");
        ASSERT_EQ(runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                             spec + " -depth 8 ppm:'" + ppm + "' && cjpeg -quality 85 '" + ppm + "' > '" +
                             path(name) + "'"),
                  0);
    }
    // An 8-bit grey PNG.
    void greyPng(const std::string& name, uint32_t width, uint32_t height, const std::string& spec)
    {
        ASSERT_EQ(runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                             spec +
                             " -colorspace Gray -depth 8 -define png:color-type=0 -define png:bit-depth=8 "
                             "png:'" +
                             path(name) + "'"),
                  0);
    }
    // The RGB bytes djpeg decodes from a JPEG of the folder, without the PPM header.
    std::string djpegRGB(const std::string& name) const
    {
        std::string ppm = captureOutput("djpeg -ppm '" + path(name) + "'");
        size_t at = 0;
        for (int fields = 0; fields != 4 && at < ppm.size(); ++fields)
        {
            while (at < ppm.size() && (ppm[at] == ' ' || ppm[at] == '\n'))
            {
                ++at;
            }
            while (at < ppm.size() && ppm[at] != ' ' && ppm[at] != '\n')
            {
                ++at;
            }
        }
        return at < ppm.size() ? ppm.substr(at + 1) : std::string();
    }
    // The grey bytes of a picture, as ImageMagick reads them.
    std::string greyBytes(const std::string& name) const
    {
        return captureOutput("convert '" + path(name) + "' -depth 8 gray:-");
    }

    // Writes the resource file `file` and loads it through the resource manager.
    bool loadRecords(const std::vector<std::string>& records, const std::string& file = "images.bin")
    {
        make(file, dataBlock(records));
        logger().clear();
        return m_resources->loadResource(str("pack"), str(file.c_str()));
    }

    ResourceReference* find(const char* name) const
    {
        ResourceReference* resource = nullptr;
        return m_resources->hasResource(str(name), &resource) ? resource : nullptr;
    }
    template <class T> T* findAs(const char* name) const { return dynamic_cast<T*>(find(name)); }

    // The lines of one level without a flag (the texture service's profiler lines have one), without
    // their newlines.
    std::vector<std::string> linesAt(int level)
    {
        std::vector<std::string> out;
        for (const LogLine& line : logger().lines())
        {
            if (line.level == level && line.flag == LF_NONE)
            {
                std::string text = line.text;
                while (!text.empty() && text.back() == '\n')
                {
                    text.pop_back();
                }
                out.push_back(text);
            }
        }
        return out;
    }

    // The error lines without the manager's "is not compile!" line that ends every failed compile.
    std::vector<std::string> errorLines()
    {
        std::vector<std::string> out;
        for (std::string& line : linesAt(LM_ERROR))
        {
            if (line.find("ResourceManager::getResource") == std::string::npos ||
                line.find("is not compile!") == std::string::npos)
            {
                out.push_back(std::move(line));
            }
        }
        return out;
    }

    uint32_t textureCount() const { return m_textures->getDebugInfo().textureCount; }

    NotificationServiceInterface* m_notification = nullptr;
    Consts* m_consts = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderSystemInterface* m_system = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    bool m_ownTextures = false;
    ResourceServiceInterface* m_resources = nullptr;
};
} // namespace Ostrel::Tests
