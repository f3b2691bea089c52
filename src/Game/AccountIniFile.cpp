/*
 * Builds ini text in memory and hands it to a crash-safe write in one piece. The section and
 * setting writers append to one shared text in call order, and save checks its size and the entry
 * count first. A refused setting is not remembered, so callers must stop at the first false
 * result.
 */
#include "Game/AccountIniFile.h"

#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Files/SafeOutputFile.h"
#include "Kernel/Log/Logger.h"

#include <cstring>

namespace Ostrel
{
bool AccountIniText::write(const void* data, size_t size)
{
    m_text.append(static_cast<const char*>(data), size);
    return true;
}

// The factory is declared before the text, so it already exists when the initializer asks it for
// the object.
AccountIniFile::AccountIniFile(ServiceProviderInterface* provider)
    : m_serviceProvider(provider), m_text(static_cast<AccountIniText*>(m_factory.createObject()))
{
}

AccountIniFile::~AccountIniFile()
{
    // The text goes back to its factory before the factory goes.
    m_text = nullptr;
}

bool AccountIniFile::writeSection(const char* text)
{
    return writeIniSection(m_serviceProvider, OutputStreamInterfacePtr(m_text.get()), text, std::strlen(text));
}

bool AccountIniFile::writeSetting(const char* key, const std::wstring& value)
{
    if (!writeIniSetting(m_serviceProvider, OutputStreamInterfacePtr(m_text.get()), key, value))
    {
        return false;
    }
    // Counts only settings the writer accepted; section lines do not count.
    ++m_entries;
    return true;
}

bool AccountIniFile::save(const const_string& group, const const_string& path)
{
    const std::string& text = m_text->getText();
    // Both limits are inclusive: exactly MaxTextSize bytes pass, one more is refused.
    if (text.size() > Ini::MaxTextSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountIniFile::save file '%s' size %d over the ini reader's %d bytes", path.c_str(),
         static_cast<int>(text.size()), static_cast<int>(Ini::MaxTextSize));
        return false;
    }
    if (m_entries > Ini::MaxEntries)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountIniFile::save file '%s' entries %d over the ini reader's %d", path.c_str(),
         static_cast<int>(m_entries), static_cast<int>(Ini::MaxEntries));
        return false;
    }
    return Helper::writeFileSafely(m_serviceProvider, group, path, text.data(), text.size());
}
} // namespace Ostrel
