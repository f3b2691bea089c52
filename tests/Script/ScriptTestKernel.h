#pragma once

// The kernel of the script service tests: the Win32 file stack with the file and archive services, the
// script service registered as "ScriptService", script code run in `__main__`, packs made by the
// project's compile tool and Python's zipfile, and the script API's constants, math classes and value
// converters, and a stand-in for the platform's development flag.

#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Script/ScriptEngine.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// Tests that watch a platform operation derive from it.
class TestPlatform : public PlatformInterface
{
public:
    explicit TestPlatform(bool development) : m_development(development) {}

    void setServiceProvider(ServiceProviderInterface*) override {}
    ServiceProviderInterface* getServiceProvider() const override { return nullptr; }
    void stop() override {}
    void getDesktopResolution(Resolution&) const override {}
    const std::string& getCurrentPath() const override { return m_path; }
    void minimizeWindow() override {}
    void setCursorPosition(const gx::vec2f&) override {}
    TimerInterface* getTimer() const override { return nullptr; }
    void showKeyboard() override {}
    void hideKeyboard() override {}
    void notifyWindowModeChanged(const Resolution&, bool) override {}
    void setVSync(bool) override {}
    void setCursorMode(bool) override {}
    void notifyCursorIconSetup(const const_string&, const void*, size_t) override {}
    void setCursorClip(const Viewport&) override {}
    void removeCursorClip() override {}
    void onEvent(const const_string&, const TMapParams&) override {}
    size_t getShortPathName(const std::string&, char*, size_t) override { return 0; }
    void getMaxClientResolution(Resolution&) const override {}
    bool isDevelopmentMode() const override { return m_development; }
    bool openUrlInDefaultBrowser(const std::wstring&) override { return false; }
    bool cmd(const std::wstring&) override { return false; }

private:
    bool m_development;
    std::string m_path;
};

// Script code in `__main__` of the running interpreter; a failure prints its error to the error log and
// answers false.
bool runScript(const std::string& code);
// Scripts run optimised, so their assert statements are compiled out: defines `check(condition,
// what=None)` in `__main__`, which raises AssertionError(what) when the condition is false.
bool defineScriptCheck();
// The repr of an expression evaluated in `__main__` ("<error>" on failure).
std::string evalScript(const std::string& expression);

class ScriptTestKernel : public Win32FileTestKernel
{
public:
    // With `start`, the script service is initialised and the constants, math classes and value converters
    // are registered.
    explicit ScriptTestKernel(bool start = true);
    ~ScriptTestKernel();

    ScriptEngine* script() const { return m_script; }
    FileServiceInterface* fileService() const { return m_fileService; }
    const TempDir& dir() const { return m_dir; }

    bool start();
    void stop();

    // Mounts a folder below the temporary folder, or a zip pack file there.
    bool mountDir(const std::string& name, const std::string& relative);
    bool mountZip(const std::string& name, const std::string& relative);
    void addModulePath(const std::string& group, const std::vector<std::string>& paths);

    // Writes a source file below the temporary folder.
    void write(const std::string& relative, const std::string& content) const
    {
        m_dir.write(relative, content);
    }
    // Compiles the .py files of one folder below the temporary folder into .pyz files of another.
    bool compile(const std::string& sources, const std::string& output) const;
    // Packs a folder below the temporary folder into a zip of stored entries.
    bool zip(const std::string& folder, const std::string& pack) const;
    // Runs Python 3 code with /usr/bin/python3 in the temporary folder.
    bool python(const std::string& code) const;

    // Script code in `__main__`; a failure prints its error to the error log and answers false.
    bool run(const std::string& code) const;
    // Scripts run optimised, so their assert statements are compiled out: defines `check(condition,
    // what=None)` in `__main__`, which raises AssertionError(what) when the condition is false.
    bool defineCheck() const;
    // The repr of an expression evaluated in `__main__` ("<error>" on failure).
    std::string eval(const std::string& expression) const;
    PyObject* mainDict() const;

    // Log lines of one level, and their texts joined.
    std::vector<std::string> linesAt(int level) const;
    std::string textAt(int level) const;

private:
    TempDir m_dir;
    ArchiveServiceInterface* m_archive = nullptr;
    FileServiceInterface* m_fileService = nullptr;
    ScriptEngine* m_script = nullptr;
    bool m_running = false;
};
} // namespace Ostrel::Tests
