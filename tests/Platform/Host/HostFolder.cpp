/*
 * Builds a throwaway game folder on disk and points process-wide state at it: two environment
 * variables, the executable path the Win32 layer reports, and that layer's message state. The
 * destructor clears the executable path, restores the current directory and deletes the tree.
 * Since the whole process shares that state, a second live folder would overwrite what the first
 * one set.
 */
#include "Platform/Host/HostFolder.h"

#include "Shims/Win32/Windows.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Ostrel::Tests
{
namespace
{
void write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
} // namespace

HostFolder::HostFolder(const GameSettingsText& settings, bool writeApplicationIni,
                       const std::string& executableName)
    : m_executableName(executableName)
{
    std::string pattern = (fs::temp_directory_path() / "enginehost-host-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    m_path = made != nullptr ? fs::path(made) : fs::temp_directory_path();
    m_previousCurrent = fs::current_path();

    if (writeApplicationIni == true)
    {
        write(m_path / "application.ini", "[Game]\nPath = game.ini\n[Resource]\nPath = resources.ini\n");
    }
    // Each settings text must end with a newline, or the next header joins its last line: a
    // project of "Name = X" without one gives "Name = X[Locale]".
    write(m_path / "game.ini", "[Project]\n" + settings.project + "[Locale]\nDefault = en\n[Game]\n" +
                                   settings.game + "[Window]\n" + settings.window + settings.sections);
    write(m_path / "resources.ini",
          "[GAME_RESOURCES]\nResourcePack = Base\n[Base]\nName = base\nType = dir\nPath = base/\n");
    fs::create_directories(m_path / "base");
    fs::create_directories(dataFolder());
    write(m_path / "alsoft.conf", "[general]\ndrivers = null\n");

    ::setenv("XDG_DATA_HOME", dataFolder().c_str(), 1);
    ::setenv("ALSOFT_CONF", alsoftConf().c_str(), 1);
    Win32KernelHooks::setExecutablePath(executable().string());
    // What the executable's entry does first.
    Win32RegisterUserSymbols();
    Win32UserHooks::clearMessageBoxes();
    Win32UserHooks::resetMessageState();
}

HostFolder::~HostFolder()
{
    Win32KernelHooks::setExecutablePath(std::string());
    std::error_code ignored;
    // Leaving the folder comes before deleting it, so the process does not stay in a removed
    // directory.
    fs::current_path(m_previousCurrent, ignored);
    fs::remove_all(m_path, ignored);
}

fs::path HostFolder::userFolder() const
{
    return dataFolder() / "Ostrel Tests" / "Host Test";
}

std::string HostFolder::readFirst(const fs::path& folder, const std::string& prefix)
{
    std::error_code error;
    // A folder that cannot be opened gives an empty loop and so an empty answer. The iteration
    // order is unspecified, so several matches leave the choice open.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
        {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return std::string();
}
} // namespace Ostrel::Tests
