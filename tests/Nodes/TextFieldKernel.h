#pragma once

// Test support of the text fields: on a kernel that has the file service and the scene graph's services
// (NodeTestKernelOn over the metadata or the script kernel), the services fonts and text fields need: the
// pack folder mounted as the "dir" group "pack" (when the kernel has not mounted it), the loader,
// notifications, the prototype service with the node and resource prototypes, the codec service with the
// engine's image codecs, the texture service on a given render system, the resource manager and the text
// service. Fonts are made by tools/make_font.py, resource files by tools/make_metadata.py.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/TextField.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceGlyph.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/TestKernel.h"
#include "System/RenderSystemInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// One block glyph of tools/make_font.py: a solid rectangle of a size with an advance and an offset.
struct BlockGlyph
{
    std::string code;  // one character, or a decimal code point
    int width;
    int height;
    int advance;
    int offsetX = 0;
    int offsetY = 0;
};

struct KerningPair
{
    char first;
    char second;
    int advance;
};

// A block font: its glyphs, kerning, font height, outline and colour.
struct BlockFontSpec
{
    std::vector<BlockGlyph> glyphs;
    std::vector<KerningPair> kerning;
    int height = 20;
    bool outline = false;
    int inset = 0;
    // Four 0..255 numbers, or empty for none.
    std::string colour;
};

class TextFieldServices
{
public:
    TextFieldServices() = default;
    TextFieldServices(const TextFieldServices&) = delete;
    TextFieldServices& operator=(const TextFieldServices&) = delete;
    ~TextFieldServices() { tearDown(); }

    // `folder` is the pack folder; `mount` mounts it as "pack" (the metadata kernel has mounted it already).
    void setUp(ServiceProviderInterface* provider, const std::string& folder, RenderSystemInterface* system,
               bool mount)
    {
        m_provider = provider;
        m_folder = folder;
        auto str = [provider](const char* text) { return Helper::stringizeString(provider, text); };
        if (mount)
        {
            auto* files = getService<FileServiceInterface>(provider);
            ASSERT_NE(files, nullptr);
            ASSERT_TRUE(files->mountFileSystem(str("pack"), const_string::none(), str((folder + "/").c_str()),
                                               str("dir"), false));
        }
        if (getService<LoaderServiceInterface>(provider) == nullptr)
        {
            createLoaderEngine(&m_loader);
            provider->registerService("LoaderService", m_loader);
        }
        createNotificationService(&m_notification);
        provider->registerService("NotificationService", m_notification);
        createPrototypeManager(&m_prototypes);
        provider->registerService("PrototypeService", m_prototypes);
        ASSERT_TRUE(registerNodePrototypes(provider));
        ASSERT_TRUE(registerResourcePrototypes(provider));
        ASSERT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(provider);
        provider->registerService("CodecService", m_codecs);
        ASSERT_TRUE(createImageCodecPlugin(&m_imageCodecs));
        ASSERT_TRUE(m_imageCodecs->initialize(provider));
        m_codecs->registerCodecExt("png", str("pngImage"));
        if (system != nullptr)
        {
            m_system = system;
            system->setServiceProvider(provider);
            provider->registerService("RenderSystem", system);
        }
        if (getService<RenderTextureServiceInterface>(provider) == nullptr)
        {
            ASSERT_TRUE(createRenderTextureManager(&m_textures));
            m_textures->setServiceProvider(provider);
            provider->registerService("RenderTextureManager", m_textures);
            ASSERT_TRUE(m_textures->initialize());
        }
        ASSERT_TRUE(createResourceManager(&m_resources));
        provider->registerService("ResourceService", m_resources);
        ASSERT_TRUE(createTextManager(&m_texts));
        provider->registerService("TextService", m_texts);
    }

    void tearDown()
    {
        if (m_provider == nullptr)
        {
            return;
        }
        for (NodeWeak& weak : m_fields)
        {
            if (weak && weak->getParent() == nullptr)
            {
                weak->destroy();
            }
        }
        m_fields.clear();
        ServiceProviderInterface* provider = m_provider;
        if (m_texts != nullptr)
        {
            provider->unregisterService("TextService");
            destroyTextManager(m_texts);
        }
        if (m_resources != nullptr)
        {
            provider->unregisterService("ResourceService");
            destroyResourceManager(m_resources);
        }
        if (m_textures != nullptr)
        {
            m_textures->finalize();
            provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
        }
        if (m_system != nullptr)
        {
            provider->unregisterService("RenderSystem");
        }
        if (m_imageCodecs != nullptr)
        {
            m_imageCodecs->finalize();
        }
        if (m_codecs != nullptr)
        {
            provider->unregisterService("CodecService");
            destroyCodecEngine(m_codecs);
        }
        if (m_prototypes != nullptr)
        {
            provider->unregisterService("PrototypeService");
            destroyPrototypeManager(m_prototypes);
        }
        if (m_notification != nullptr)
        {
            provider->unregisterService("NotificationService");
            destroyNotificationService(m_notification);
        }
        if (m_loader != nullptr)
        {
            provider->unregisterService("LoaderService");
            destroyLoaderEngine(m_loader);
        }
        m_texts = nullptr;
        m_resources = nullptr;
        m_textures = nullptr;
        m_system = nullptr;
        m_imageCodecs = nullptr;
        m_codecs = nullptr;
        m_prototypes = nullptr;
        m_notification = nullptr;
        m_loader = nullptr;
        m_provider = nullptr;
    }

    const_string str(const char* text) const { return Helper::stringizeString(m_provider, text); }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    // Writes `name` in the pack folder from a JSON description with tools/make_metadata.py.
    void metadata(const std::string& name, const std::string& json) const
    {
        writeText(name + ".json", json);
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + tool("make_metadata.py") + "' file '" + path(name + ".json") +
                             "' -o '" + path(name) + "'"),
                  0)
            << json;
    }

    // Runs tools/make_font.py on a description written as `name`.json into the pack folder.
    void makeFont(const std::string& name, const std::string& json) const
    {
        writeText(name + ".json", json);
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + tool("make_font.py") + "' '" + path(name + ".json") +
                             "' -o '" + m_folder + "'"),
                  0)
            << json;
    }

    // A block font written by the tool as `name`.png (and `name`-outline.png) with the glyph file
    // `name`.bin, and the records of the glyph resource `name`Glyph and the font `name`.
    std::vector<std::string> blockFont(const std::string& name, const BlockFontSpec& spec) const
    {
        std::string blocks;
        for (const BlockGlyph& glyph : spec.glyphs)
        {
            const bool number = !glyph.code.empty() && glyph.code.size() > 1;
            blocks += std::string(blocks.empty() ? "" : ", ") + "{\"code\": " +
                      (number ? glyph.code : "\"" + glyph.code + "\"") + ", \"size\": [" +
                      std::to_string(glyph.width) + ", " + std::to_string(glyph.height) +
                      "], \"advance\": " + std::to_string(glyph.advance) + ", \"offset\": [" +
                      std::to_string(glyph.offsetX) + ", " + std::to_string(glyph.offsetY) + "]}";
        }
        std::string kerning;
        for (const KerningPair& pair : spec.kerning)
        {
            kerning += std::string(kerning.empty() ? "" : ", ") + "{\"first\": \"" + pair.first +
                       "\", \"second\": \"" + pair.second + "\", \"advance\": " + std::to_string(pair.advance) +
                       "}";
        }
        std::string json = "{\"image\": \"" + name + ".png\", \"glyphs\": \"" + name + ".bin\", \"height\": " +
                           std::to_string(spec.height) + ", \"inset\": " + std::to_string(spec.inset) +
                           ", \"blocks\": [" + blocks + "], \"kerning\": [" + kerning + "]";
        if (spec.outline)
        {
            json += ", \"outline\": \"" + name + "-outline.png\"";
        }
        makeFont(name + "-font", json + "}");
        return fontRecords(name, name + ".bin", name + ".png", spec.outline ? name + "-outline.png" : "",
                           spec.colour);
    }

    // The records of a glyph resource `name`Glyph over `glyphFile` and of the font `name` over it.
    static std::vector<std::string> fontRecords(const std::string& name, const std::string& glyphFile,
                                                const std::string& image, const std::string& outline = "",
                                                const std::string& colour = "")
    {
        std::string font = "{\"record\": \"Meta_ResourceFont\", \"Name\": \"" + name +
                           "\", \"Type\": \"ResourceFont\", \"GlyphResource\": \"" + name +
                           "Glyph\", \"ImagePath\": \"" + image + "\"";
        if (!outline.empty())
        {
            font += ", \"OutlineImagePath\": \"" + outline + "\"";
        }
        if (!colour.empty())
        {
            font += ", \"Color\": [" + colour + "]";
        }
        return {"{\"record\": \"Meta_ResourceGlyph\", \"Name\": \"" + name +
                    "Glyph\", \"Type\": \"ResourceGlyph\", \"FilePath\": \"" + glyphFile + "\"}",
                font + "}"};
    }

    // Writes a resource file of the records and loads it.
    bool loadResources(const std::string& file, const std::vector<std::string>& records) const
    {
        std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"Fonts\", \"Resources\": [";
        for (size_t index = 0; index != records.size(); ++index)
        {
            json += (index != 0 ? ", " : "") + records[index];
        }
        metadata(file, json + "]}");
        return m_resources->loadResource(str("pack"), str(file.c_str()));
    }

    template <class T> T* resource(const char* name) const
    {
        return dynamic_cast<T*>(m_resources->getResourceReference(str(name)));
    }

    void addText(const char* key, const std::string& text, const char* font = "", float charOffset = 0.f,
                 float lineOffset = 0.f) const
    {
        TextEntry entry;
        entry.text = text;
        entry.font = str(font);
        entry.charOffset = charOffset;
        entry.lineOffset = lineOffset;
        m_texts->addTextEntry(str(key), entry);
    }

    // A text field made by the node prototypes, destroyed at tearDown unless it has a parent then.
    TextField* field(const char* name, const char* font = nullptr)
    {
        auto* nodes = getService<NodeServiceInterface>(m_provider);
        auto* made = dynamic_cast<TextField*>(nodes->createNode(str("TextField")));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
        {
            return nullptr;
        }
        made->setName(str(name));
        m_fields.emplace_back(made);
        if (font != nullptr)
        {
            made->setResourceFont(resource<ResourceFont>(font));
        }
        return made;
    }

    ResourceServiceInterface* resources() const { return m_resources; }
    TextServiceInterface* texts() const { return m_texts; }
    RenderTextureServiceInterface* textures() const
    {
        return getService<RenderTextureServiceInterface>(m_provider);
    }

private:
    static std::string tool(const char* name) { return (sourceDir() / "tools" / name).string(); }
    void writeText(const std::string& name, const std::string& text) const
    {
        FILE* out = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }

    ServiceProviderInterface* m_provider = nullptr;
    std::string m_folder;
    LoaderServiceInterface* m_loader = nullptr;
    NotificationServiceInterface* m_notification = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderSystemInterface* m_system = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    TextServiceInterface* m_texts = nullptr;
    std::vector<NodeWeak> m_fields;
};
} // namespace Ostrel::Tests
