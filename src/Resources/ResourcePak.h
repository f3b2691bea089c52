#pragma once

#include "Kernel/Core/ConstString.h"

#include <cstddef>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

class ServiceProviderInterface;

// One resource or language pack of the game: a folder or zip archive mounted as the file group named
// after the pack. `load` mounts it, reads its description (script folders, resource files, text files)
// and hands the script folders to the script service; `apply` loads the resource files, then the text
// files. Main thread only.
class ResourcePak
{
public:
    // A listed file: the pack (file group) it belongs to and its path inside the pack.
    struct FileEntry
    {
        const_string pak;
        const_string path;
    };

    using TVectorFileEntry = std::vector<FileEntry>;

    ResourcePak(ServiceProviderInterface* provider, const const_string& name, const const_string& type,
                const const_string& locale, const const_string& platform, const const_string& descriptionPath,
                const const_string& path, bool preload, const const_string& baseFolder);

    bool load();
    bool apply();

    bool isPreload() const { return m_preload; }
    const const_string& getName() const { return m_name; }
    const const_string& getLocale() const { return m_locale; }
    const const_string& getPlatform() const { return m_platform; }

    const TVectorFileEntry& getResourcesDesc() const { return m_resourcesDesc; }
    const TVectorFileEntry& getTextsDesc() const { return m_textsDesc; }
    const std::vector<const_string>& getScriptsPaths() const { return m_scriptsPaths; }

    // Reads the XML text file `path` of the file group `pak` into the text service; false (with one log
    // line) when the file cannot be opened or read, is not XML or its root is not "Texts".
    bool loadText_(const const_string& pak, const const_string& path);
    // The part of loadText_ after reading: parses the bytes of the file `path` of `pak` (used in lines).
    bool loadTextBuffer_(const const_string& pak, const const_string& path, const void* data, size_t size);

private:
    ServiceProviderInterface* m_serviceProvider;
    TVectorFileEntry m_resourcesDesc;
    TVectorFileEntry m_textsDesc;
    const_string m_name;
    const_string m_type;
    const_string m_locale;
    const_string m_platform;
    const_string m_descriptionPath;
    const_string m_baseFolder;
    const_string m_path;
    std::vector<const_string> m_scriptsPaths;
    bool m_preload;
};
} // namespace Ostrel
