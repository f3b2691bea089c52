/*
 * Mounts a pack's files, collects the paths its description lists, and later feeds those files to
 * the services that use them. `load` fills the lists that `apply` walks; before it they are empty,
 * and `apply` would succeed having loaded nothing. For texts, `loadText_` reads a whole file into
 * memory and `loadTextBuffer_` turns its XML into entries for the text service. Services are
 * looked up through the provider at the point of use, and a false return ends the step in
 * progress.
 */
#include "Resources/ResourcePak.h"

#include "Kernel/Files/FileServiceInterface.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/ScriptServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/TextServiceInterface.h"
#include "Metadata/MetaPak.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Ostrel
{
// Stores its arguments and touches no service; the provider is kept as a raw pointer, so it must
// outlive the pack.
ResourcePak::ResourcePak(ServiceProviderInterface* provider, const const_string& name,
                         const const_string& type, const const_string& locale, const const_string& platform,
                         const const_string& descriptionPath, const const_string& path, bool preload,
                         const const_string& baseFolder)
    : m_serviceProvider(provider), m_name(name), m_type(type), m_locale(locale), m_platform(platform),
      m_descriptionPath(descriptionPath), m_baseFolder(baseFolder), m_path(path), m_preload(preload)
{
}

bool ResourcePak::load()
{
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    // Mounting comes first because the description below is read from the file group `m_name`,
    // which this call mounts.
    if (files == nullptr || !files->mountFileSystem(m_name, m_baseFolder, m_path, m_type, false))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePak::load failed to mount pak '%s' path '%s':'%s'", m_name.c_str(), m_baseFolder.c_str(),
         m_path.c_str());
        return false;
    }

    LoaderServiceInterface* loader = getService<LoaderServiceInterface>(m_serviceProvider);
    Quorbin::Meta_Pak pak;
    bool exists = false;
    if (loader == nullptr || !loader->load(m_name, m_descriptionPath, &pak, exists))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePak::load Invalid resource file '%s:%s' '%s'", m_path.c_str(), m_name.c_str(),
         m_descriptionPath.c_str());
        return false;
    }

    // Starting capacities, not limits. The lists are appended to and never cleared, so a second
    // `load` would repeat the paths.
    m_resourcesDesc.reserve(32);
    m_textsDesc.reserve(8);
    for (const Quorbin::Meta_Pak::Meta_Scripts& scripts : pak.get_Scripts())
    {
        m_scriptsPaths.push_back(scripts.get_Path());
    }
    // Groups are flattened in description order: two groups holding (a, b) and (c) give a, b, c,
    // the order `apply` follows.
    for (const Quorbin::Meta_Pak::Meta_Resources& resources : pak.get_Resources())
    {
        for (const Quorbin::Meta_Pak::Meta_Resources::Meta_Resource& resource : resources.get_Resource())
        {
            m_resourcesDesc.push_back(FileEntry{m_name, resource.get_Path()});
        }
    }
    for (const Quorbin::Meta_Pak::Meta_Texts& texts : pak.get_Texts())
    {
        for (const Quorbin::Meta_Pak::Meta_Texts::Meta_Text& text : texts.get_Text())
        {
            m_textsDesc.push_back(FileEntry{m_name, text.get_Path()});
        }
    }

    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    // Required even when the pack lists no script paths, unlike the resource service in `apply`.
    if (script == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePak::load pak '%s' has no script service for its script paths", m_name.c_str());
        return false;
    }
    script->addModulePath(m_name, m_scriptsPaths);
    return true;
}

bool ResourcePak::apply()
{
    ResourceServiceInterface* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    // A null service is tolerated only with an empty list, since the loop below then makes no call
    // through the pointer.
    if (resources == nullptr && !m_resourcesDesc.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePak::apply pak '%s' has no resource service", m_name.c_str());
        return false;
    }
    for (const FileEntry& entry : m_resourcesDesc)
    {
        // The first failure stops the pack: later resources and the texts are not tried, and
        // nothing here undoes the files already loaded.
        if (!resources->loadResource(entry.pak, entry.path))
        {
            return false;
        }
    }
    for (const FileEntry& entry : m_textsDesc)
    {
        if (!loadText_(entry.pak, entry.path))
        {
            return false;
        }
    }
    return true;
}

namespace
{
// A float read with "%f" as the text files write them; false when the value does not start with a number.
bool readOffset(const pugi::xml_attribute& attribute, float& out)
{
    // Set first so that a failed read leaves 0; the caller then warns and still keeps the entry.
    out = 0.f;
    // `empty` is true for an absent attribute, not for one with blank text; an absent offset is a
    // valid 0.
    if (attribute.empty())
    {
        return true;
    }
    float value = 0.f;
    // Trailing characters are ignored: "1.5px" gives 1.5, while "abc" or "" converts nothing and
    // fails.
    if (std::sscanf(attribute.value(), "%f", &value) != 1)
    {
        return false;
    }
    out = value;
    return true;
}
} // namespace

bool ResourcePak::loadText_(const const_string& pak, const const_string& path)
{
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream = files != nullptr ? files->openInputFile(pak, path) : nullptr;
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource invalid open file %s:%s", pak.c_str(), path.c_str());
        return false;
    }
    const size_t size = stream->size();
    // An empty file still gets a one-byte buffer; `nothrow` turns a failed allocation into a null
    // that can be logged.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size == 0 ? 1 : size]);
    if (buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource invalid alloc %zu bytes for file %s:%s", size, pak.c_str(), path.c_str());
        return false;
    }
    size_t done = 0;
    // A read may return fewer bytes than asked: for 10 bytes, 6 and then 4 bring `done` to 10. A
    // read of 0 ends the loop, and the size check after it catches the short file.
    while (done != size)
    {
        const size_t got = stream->read(buffer.get() + done, size - done);
        if (got == 0)
        {
            break;
        }
        done += got;
    }
    stream = nullptr;
    if (done != size)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource invalid read file %s:%s read %zu of %zu bytes", pak.c_str(), path.c_str(),
         done, size);
        return false;
    }

    return loadTextBuffer_(pak, path, buffer.get(), size);
}

bool ResourcePak::loadTextBuffer_(const const_string& pak, const const_string& path, const void* data,
                                  size_t size)
{
    TextServiceInterface* texts = getService<TextServiceInterface>(m_serviceProvider);
    if (texts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource no text service for %s:%s", pak.c_str(), path.c_str());
        return false;
    }
    // pugixml parses its own copy of the bytes.
    pugi::xml_document document;
    // The encoding is detected from the bytes. An empty file fails here, because pugixml reports a
    // missing root element as an error.
    const pugi::xml_parse_result result =
        document.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!result)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource invalid format file %s:%s xml error %s", pak.c_str(), path.c_str(),
         result.description());
        return false;
    }

    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "Texts") != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("TextManager::loadResource invalid format file %s:%s root node not Texts", pak.c_str(),
         path.c_str());
        return false;
    }

    TVectorTextEntries entries;
    for (const pugi::xml_node& child : root.children("Text"))
    {
        const pugi::xml_attribute key = child.attribute("Key");
        // Only a missing Key skips the node; `Key=""` passes and is stored under an empty key.
        if (key.empty())
        {
            continue;
        }
        TextEntry entry;
        entry.text = child.attribute("Value").value();
        const pugi::xml_attribute charOffset = child.attribute("CharOffset");
        if (!readOffset(charOffset, entry.charOffset))
        {
            LOGGER_WARNING(m_serviceProvider)
            ("TextManager::loadResource %s:%s invalid read for text %s charOffset %s", pak.c_str(),
             path.c_str(), key.value(), charOffset.value());
        }
        const pugi::xml_attribute lineOffset = child.attribute("LineOffset");
        if (!readOffset(lineOffset, entry.lineOffset))
        {
            LOGGER_WARNING(m_serviceProvider)
            ("TextManager::loadResource %s:%s invalid read for text %s lineOffset %s", pak.c_str(),
             path.c_str(), key.value(), lineOffset.value());
        }
        // pugixml returns "" for a missing attribute, never null, so `strlen` has a valid string
        // to measure.
        const char* font = child.attribute("Font").value();
        entry.font = Helper::stringizeStringSize(m_serviceProvider, font, std::strlen(font));
        const char* keyText = key.value();
        entries.emplace_back(Helper::stringizeStringSize(m_serviceProvider, keyText, std::strlen(keyText)),
                             std::move(entry));
    }
    // Handed over once after the loop, so a file rejected above adds no entries; repeated keys go
    // in as separate entries, in file order.
    texts->addTextEntries(entries);
    return true;
}
} // namespace Ostrel
