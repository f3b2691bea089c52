#pragma once

#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Values/Resolution.h"
#include "Shims/Win32/Windows.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

class WinTimer;
class FrameLimiter;
class AlreadyRunningMonitor;
class ApplicationInterface;
class WindowsLayerInterface;
class ServiceProviderInterface;
class InputServiceInterface;
class UnicodeSystemInterface;
class UnicodeServiceInterface;
class LogServiceInterface;
class FileSystemInterface;
class FileServiceInterface;
class CodecServiceInterface;
class ArchiveServiceInterface;
class ThreadSystemInterface;
class ThreadServiceInterface;
class ParticleSystemInterface;
class ParticleServiceInterface;
class RenderSystemInterface;
class RenderServiceInterface;
class RenderTextureServiceInterface;
class RenderMaterialServiceInterface;
class StringizeServiceInterface;
class ConverterServiceInterface;
class NotificationServiceInterface;
class SoundSystemInterface;
class SoundServiceInterface;
class ScriptServiceInterface;
class PluginServiceInterface;
class PluginInterface;
class FileLogger;
class ConsoleLogger;
struct StartupSettings;

// The platform host: owns the process's services, the window, the message pump and the main loop.
// `initialize` runs the start-up sequence, `loop` the main loop, `finalize` the shutdown (always, also
// after a failed start-up).
class WinApplication : public PlatformInterface
{
public:
    WinApplication();
    ~WinApplication();

    WinApplication(const WinApplication&) = delete;
    WinApplication& operator=(const WinApplication&) = delete;

    bool initialize(HINSTANCE instance, const std::string& commandLine);
    void loop();
    void finalize();

    // PlatformInterface
    void setServiceProvider(ServiceProviderInterface* provider) override;
    ServiceProviderInterface* getServiceProvider() const override;
    void stop() override;
    void getDesktopResolution(Resolution& out) const override;
    const std::string& getCurrentPath() const override;
    void minimizeWindow() override;
    void setCursorPosition(const gx::vec2f& position) override;
    TimerInterface* getTimer() const override;
    void showKeyboard() override;
    void hideKeyboard() override;
    void notifyWindowModeChanged(const Resolution& resolution, bool fullscreen) override;
    void setVSync(bool vsync) override;
    void setCursorMode(bool mode) override;
    void notifyCursorIconSetup(const const_string& name, const void* data, size_t size) override;
    void setCursorClip(const Viewport& viewport) override;
    void removeCursorClip() override;
    void onEvent(const const_string& name, const TMapParams& parameters) override;
    size_t getShortPathName(const std::string& path, char* buffer, size_t size) override;
    void getMaxClientResolution(Resolution& out) const override;
    bool isDevelopmentMode() const override;
    bool openUrlInDefaultBrowser(const std::wstring& url) override;
    bool cmd(const std::wstring& command) override;

    // The window procedure of the main window's class.
    static LRESULT CALLBACK staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND getWindow() const { return m_window; }
    bool isRunning() const { return m_running; }
    bool isActive() const { return m_active; }
    FrameLimiter* getFrameLimiter() const { return m_frameLimiter; }

private:
    using StartupStep = bool (WinApplication::*)();

    // The routine of the console control events (Ctrl-C, a request to end the process). It only records
    // the first event; start-up and the main loop act on it.
    static BOOL WINAPI consoleControl_(DWORD controlType);
    // Runs the steps in order; false at the first that fails, or when a close was requested before a step
    // or after the last.
    bool runStartupSteps_(std::initializer_list<StartupStep> steps);
    // A close request from a console control event ends the start-up at its next step (logged once).
    bool startupStopRequested_();
    // In the main loop a console control event is a close request of the main window.
    void takeCloseRequest_();

    bool initializeStringizeService_();
    bool initializeLogEngine_();
    bool initializeArchiveService_();
    bool initializeNotificationService_();
    bool initializeUnicodeEngine_();
    bool setupFileService();
    bool setupApplicationSetting_(StartupSettings& settings);
    bool setupUserDirectory_();
    bool initializeLogFile_();
    bool initializeThreadEngine_();
    bool initializeParticleEngine_();
    bool initializeRenderEngine_();
    bool initializeSoundEngine_();
    bool initializeSilentSoundEngine_();
    bool initializeScriptEngine_();
    bool initializeCodecEngine_();
    bool initializeConverterEngine_();
    bool initializeInputEngine_();
    bool initializeApplicationService_();
    bool initializePluginService_();
    bool isSaverRunning_();

    bool configError_(const wchar_t* text);
    // The name of the log file this instance writes (UTF-8): `name` with ".log", or the next number whose
    // file no running instance holds; the file is locked before it is emptied.
    std::string takeLogFile_(const std::wstring& name, bool& busy);
    void releaseSoundAttempt_();
    std::wstring resolvePluginPath_(const std::wstring& path) const;
    void logEnvironment_();

    HWND createWindow_(const std::wstring& title, const Resolution& resolution, bool fullscreen);
    RECT calcWindowRect_(const Resolution& resolution, bool fullscreen) const;
    DWORD windowedStyle_() const;
    bool handleInputMessage_(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void handleMouseMove_(LPARAM lParam, LRESULT& result, bool& handled);
    wchar_t translateVirtualKey_(UINT virtualKey, UINT scanCode) const;
    void setActive_(bool active);
    gx::vec2f getCursorPosition_() const;
    void showCurrentCursor_();

    WinTimer* m_timer;
    FrameLimiter* m_frameLimiter;
    AlreadyRunningMonitor* m_alreadyRunningMonitor;
    ApplicationInterface* m_application;
    int m_windowsType;
    bool m_running;
    bool m_active;
    HWND m_window;
    bool m_mouseInside;
    bool m_leftButtonHeldOutside;
    HCURSOR m_cursor;
    std::map<std::wstring, HCURSOR> m_cursors;
    std::wstring m_windowClassName;
    std::wstring m_currentPath;
    std::wstring m_userPath;
    std::wstring m_projectName;
    std::wstring m_companyName;
    Resolution m_windowResolution;
    int m_clipCursor;
    RECT m_clipRect;
    HINSTANCE m_instance;
    ServiceProviderInterface* m_serviceProvider;

    InputServiceInterface* m_inputService;
    UnicodeSystemInterface* m_unicodeSystem;
    UnicodeServiceInterface* m_unicodeService;
    LogServiceInterface* m_logService;
    FileSystemInterface* m_fileSystem;
    FileServiceInterface* m_fileService;
    CodecServiceInterface* m_codecService;
    ArchiveServiceInterface* m_archiveService;
    ThreadSystemInterface* m_threadSystem;
    ThreadServiceInterface* m_threadService;
    ParticleSystemInterface* m_particleSystem;
    ParticleServiceInterface* m_particleService;
    RenderSystemInterface* m_renderSystem;
    RenderServiceInterface* m_renderService;
    RenderTextureServiceInterface* m_renderTextureManager;
    RenderMaterialServiceInterface* m_renderMaterialManager;
    StringizeServiceInterface* m_stringizeService;
    ConverterServiceInterface* m_converterService;
    NotificationServiceInterface* m_notificationService;
    SoundSystemInterface* m_soundSystem;
    SoundServiceInterface* m_soundService;
    ScriptServiceInterface* m_scriptService;
    PluginServiceInterface* m_pluginService;

    FileLogger* m_fileLog;
    ConsoleLogger* m_loggerConsole;
    // The lock of the log file for as long as this instance writes it.
    HANDLE m_logLock;
    bool m_consoleControl;
    bool m_closeRequested;

    std::string m_commandLine;
    int m_lastMouseX;
    int m_lastMouseY;
    WindowsLayerInterface* m_windowsLayer;
    bool m_vsync;
    bool m_noFramePacing;
    bool m_cursorMode;
    bool m_developmentMode;
    bool m_noDevPlugins;
    bool m_profilerMode;
    bool m_muteMode;
    bool m_silentSound;
    PluginInterface* m_imageCodecPlugin;
    PluginInterface* m_soundCodecPlugin;

    mutable std::string m_currentPathUtf8;
    // Openers started for web addresses, reaped once they have ended.
    std::vector<int> m_openers;
};
} // namespace Ostrel
