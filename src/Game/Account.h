#pragma once

#include "ScriptAPI/AccountServiceInterface.h"

#include <string>
#include <vector>

namespace Ostrel
{
// Whether a text may name an account's folder or a save file inside it: 1 to 128 bytes, neither "." nor
// "..", without '/', '\', ':' or control characters. Such a name stays inside its own folder and can take
// no temporary name of a crash-safe write.
bool isValidAccountFileName(const char* text, size_t size);

// One player account (see AccountInterface): its settings, kept sorted by key in the order of const_string
// (hash first, then text), are stored in "settings.ini" of its folder; save files lie beside it. Every file
// is written crash-safely and checked before anything is opened.
class Account final : public AccountInterface
{
public:
    Account(ServiceProviderInterface* provider, const std::wstring& id);
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // Stores the folder (inside the file group "user") and the settings path; false without the engine's
    // constant table, which names the group.
    bool initialize(const const_string& folder);

    const std::wstring& getName() const override { return m_id; }
    const const_string& getFolder() const override { return m_folder; }

    void addSetting(const const_string& key, const std::wstring& value, PyObject* callback) override;
    void changeSetting(const const_string& key, const std::wstring& value) override;
    const std::wstring& getSetting(const const_string& key) const override;
    bool hasSetting(const const_string& key) const override;
    void apply() override;

    bool load() override;
    bool save() override;

    bool loadBinaryFile(const const_string& name, TBlobject& data) override;
    bool writeBinaryFile(const const_string& name, const TBlobject& data) override;

    const const_string& getSettingsPath() const { return m_settingsPath; }

private:
    struct Setting
    {
        const_string key;
        std::wstring value;
        PyObject* callback; // one reference held; null for None
    };
    using Settings = std::vector<Setting>;

    Settings::iterator find_(const const_string& key);
    Settings::const_iterator find_(const const_string& key) const;
    // Calls the callback with "(O)" and the value as a script unicode string.
    void call_(PyObject* callback, const std::wstring& value) const;
    // The path of a save file, or none for a name that may not name one.
    bool makeFilePath_(const char* operation, const const_string& name, const_string& path) const;

    ServiceProviderInterface* m_serviceProvider;
    std::wstring m_id;
    const_string m_group;
    const_string m_folder;
    const_string m_settingsPath;
    Settings m_settings;
    // While apply walks the settings: its flag, which the destructor sets.
    bool* m_destroyedWhileApplied = nullptr;
};
} // namespace Ostrel
