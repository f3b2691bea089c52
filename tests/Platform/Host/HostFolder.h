#pragma once

// A game folder for one host run: application.ini, the game settings and the resource-pack list in a
// fresh temporary folder, the user folder under a data folder of its own, and OpenAL Soft on its null
// back-end. The host sees the folder as its executable's folder (the Win32 layer's executable-path hook),
// so a run inside the test process reads and writes nothing outside it.

#include <filesystem>
#include <string>

namespace Ostrel::Tests
{
struct GameSettingsText
{
    std::string project = "Name = Host Test\nCompany = Ostrel Tests\nCodename = hosttest\n";
    std::string window = "Size = 800 600\nFullscreen = 0\nVSync = 0\n";
    std::string game = "ContentResolution = 1024 768\nPersonalityModule = Personality\n";
    // Further sections of the game settings, written after the others.
    std::string sections;
};

class HostFolder
{
public:
    explicit HostFolder(const GameSettingsText& settings = GameSettingsText(),
                        bool writeApplicationIni = true, const std::string& executableName = "enginehost");
    ~HostFolder();

    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path executable() const { return m_path / m_executableName; }
    // The user folder outside development mode: <data>/<company>/<project>.
    std::filesystem::path userFolder() const;
    std::filesystem::path dataFolder() const { return m_path / "xdg"; }
    std::string alsoftConf() const { return (m_path / "alsoft.conf").string(); }

    // The text of the first file in the folder whose name starts with `prefix` (empty when none).
    static std::string readFirst(const std::filesystem::path& folder, const std::string& prefix);

private:
    std::filesystem::path m_path;
    std::string m_executableName;
    std::filesystem::path m_previousCurrent;
};
} // namespace Ostrel::Tests
