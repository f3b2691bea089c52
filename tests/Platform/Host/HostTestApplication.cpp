/*
 * Stands in for a game behind the application interface: it writes the host's calls to a journal
 * and passes the real work to the platform, render, input, sound and thread services, looked up at
 * each use. setup() takes the resolutions and modes, initGame() the frame count, and
 * beginUpdate(), tick(), render() and flush() make up a frame. tick() counts the frames and stops
 * the platform at the last one. The journal, the tick callback and the failure switch are
 * process-wide statics, so they carry over from one application to the next and a test must reset
 * them itself. createApplication() and destroyApplication() at the end create and delete the
 * object.
 */
#include "Platform/Host/HostTestApplication.h"

#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Config/StartupSettings.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptValueConverters.h"

#include <cstdio>
#include <cstdlib>

namespace Ostrel::Tests
{
namespace
{
// Set by the constructor and cleared by the destructor, so it suits one live application at a
// time.
HostTestApplication* g_instance = nullptr;

std::string text(const gx::vec2f& point)
{
    // Room for two %g numbers; the point 12, 7.5 becomes "(12, 7.5)".
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "(%g, %g)", point.x, point.y);
    return buffer;
}

bool registered(ServiceProviderInterface* provider, const char* key)
{
    return provider != nullptr && provider->getService(key) != nullptr;
}
} // namespace

HostTestApplication* HostTestApplication::instance()
{
    return g_instance;
}

std::vector<std::string>& HostTestApplication::journal()
{
    static std::vector<std::string> calls;
    return calls;
}

// Returns a reference to a function pointer, so a test installs its callback with onTick() =
// function and removes it by assigning nullptr.
void (*&HostTestApplication::onTick())(int)
{
    static void (*callback)(int) = nullptr;
    return callback;
}

bool& HostTestApplication::failInitialize()
{
    static bool fail = false;
    return fail;
}

HostTestApplication::HostTestApplication()
{
    g_instance = this;
}

HostTestApplication::~HostTestApplication()
{
    g_instance = nullptr;
}

void HostTestApplication::record(const std::string& call)
{
    // The journal comes first and needs no services, so a call made before the provider is set is
    // still kept, only not logged.
    journal().push_back(call);
    if (m_serviceProvider != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("HostTestApplication: %s", call.c_str());
    }
}

std::vector<std::string> HostTestApplication::journalStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& call : journal())
    {
        // Looking from position 0 alone matches prefixes only: "tick" finds "tick 3 stop" but not
        // a "tick" further on in an entry.
        if (call.rfind(prefix, 0) == 0)
        {
            out.push_back(call);
        }
    }
    return out;
}

Resolution HostTestApplication::getCurrentResolution() const
{
    Resolution current;
    calcWindowResolution(current);
    return current;
}

Viewport HostTestApplication::getRenderViewport() const
{
    return Viewport(gx::vec2f(0.f, 0.f), gx::vec2f(static_cast<float>(m_windowResolution.getWidth()),
                                                   static_cast<float>(m_windowResolution.getHeight())));
}

void HostTestApplication::getGameViewport(float& aspect, Viewport& viewport) const
{
    // Both sides are cast before dividing, as whole numbers would cut 1024 / 768 down to 1 instead
    // of about 1.33. The content height must not be zero.
    aspect = static_cast<float>(m_contentResolution.getWidth()) /
             static_cast<float>(m_contentResolution.getHeight());
    viewport = Viewport(gx::vec2f(0.f, 0.f), gx::vec2f(static_cast<float>(m_contentResolution.getWidth()),
                                                       static_cast<float>(m_contentResolution.getHeight())));
}

bool HostTestApplication::onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown)
{
    // Key 65 with character 97 pressed at 10, 20 is recorded as "key 65 97 down (10, 20)".
    record("key " + std::to_string(key) + " " + std::to_string(character) + (isDown ? " down " : " up ") +
           text(point));
    return false;
}

bool HostTestApplication::onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button,
                                             bool isDown)
{
    // The position is left out, so the entry is the same wherever the pointer stands.
    record("button " + std::to_string(touchId) + " " + std::to_string(button) + (isDown ? " down" : " up"));
    (void)point;
    return false;
}

bool HostTestApplication::onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "move %u %g %g %d", touchId, dx, dy, wheel);
    record(buffer);
    (void)point;
    return false;
}

bool HostTestApplication::onAppMouseEnter(const gx::vec2f& point)
{
    record("enter " + text(point));
    return true;
}

void HostTestApplication::onAppMouseLeave()
{
    record("leave");
}

bool HostTestApplication::initialize()
{
    record("initialize");
    m_title = Helper::stringizeString(m_serviceProvider, "Host Test");
    // Checked after the call is recorded and the title set, so a refused start still shows
    // "initialize" in the journal, but no "script api" entry.
    if (failInitialize() == true)
    {
        return false;
    }
    // The script API this build has, registered as the application's start-up registers it.
    bool registered = registerConstsApi(m_serviceProvider) && registerMathApi(m_serviceProvider) &&
                      registerValueConverters(m_serviceProvider);
    record(std::string("script api ") + (registered ? "registered" : "failed"));
    return registered;
}

bool HostTestApplication::setup(const std::string& commandLine, const StartupSettings& settings)
{
    record("setup " + commandLine);
    m_contentResolution = settings.contentResolution;
    m_windowResolution = settings.windowResolution;
    // The blanks on both sides belong to the search, so the switch counts only as a whole word
    // with a blank before and after it. It must be read before the next line, which lets it
    // overrule the fullscreen setting.
    m_noFullscreen = commandLine.find(" -nofullscreen ") != std::string::npos;
    m_fullscreen = settings.fullscreen == true && m_noFullscreen == false;
    m_vsync = settings.vsync;
    m_platformName = settings.platformName;
    record("platform " + std::string(m_platformName.c_str()));
    return true;
}

PlatformInterface* HostTestApplication::getPlatform() const
{
    return getService<PlatformInterface>(m_serviceProvider);
}

void HostTestApplication::showKeyboard()
{
    record("showKeyboard");
    // The platform service must be registered: its pointer is used without a test, here and in the
    // other calls passed on to it.
    getPlatform()->showKeyboard();
}

void HostTestApplication::hideKeyboard()
{
    record("hideKeyboard");
    getPlatform()->hideKeyboard();
}

bool HostTestApplication::createGame(const std::wstring& personalityModule, const const_string& locale,
                                     const TVectorResourcePackDesc& resourcePacks,
                                     const TVectorResourcePackDesc&)
{
    record("createGame " + std::string(locale.c_str()) + " packs " + std::to_string(resourcePacks.size()));
    (void)personalityModule;
    return true;
}

bool HostTestApplication::initGame(const TMapParams&, const std::string& scriptParameters)
{
    record("initGame '" + scriptParameters + "'");
    std::string::size_type found = scriptParameters.find("frames=");
    if (found != std::string::npos)
    {
        // Skips the 7 characters of "frames=" and reads digits up to the first other character:
        // "frames=12 x" gives 12. With no number atoi gives 0, and the first tick then stops the
        // run.
        m_framesToRun = std::atoi(scriptParameters.c_str() + found + 7);
    }
    return true;
}

void HostTestApplication::setFullscreenMode(bool fullscreen)
{
    record(std::string("setFullscreenMode ") + (fullscreen ? "1" : "0"));
    // With the no-fullscreen switch, or when the mode is already the wanted one, nothing changes,
    // though the request stays in the journal.
    if (m_noFullscreen == true || fullscreen == m_fullscreen)
    {
        return;
    }
    // Must come before calcWindowResolution(), which picks the desktop's size or the window's by
    // this flag.
    m_fullscreen = fullscreen;
    PlatformInterface* platform = getService<PlatformInterface>(m_serviceProvider);
    Resolution resolution;
    calcWindowResolution(resolution);
    platform->notifyWindowModeChanged(resolution, fullscreen);
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // Without a render window the new mode is only stored, and createRenderWindow() uses it later.
    if (render != nullptr && render->isWindowCreated() == true)
    {
        render->changeWindowMode(resolution, m_contentResolution, getRenderViewport(), fullscreen);
    }
}

void HostTestApplication::calcWindowResolution(Resolution& out) const
{
    // Full screen covers the desktop; a window has the settings' size.
    out = m_windowResolution;
    if (m_fullscreen == true)
    {
        // The settings' size is already in place, so it stands if the platform writes nothing.
        getService<PlatformInterface>(m_serviceProvider)->getDesktopResolution(out);
    }
}

bool HostTestApplication::createRenderWindow(HWND window)
{
    record("createRenderWindow");
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // Creation needs both a native window and the render service; false tells the host that there
    // is none.
    if (window == nullptr || render == nullptr)
    {
        return false;
    }
    Resolution resolution;
    calcWindowResolution(resolution);
    return render->createRenderWindow(resolution, m_contentResolution, getRenderViewport(), 32, m_fullscreen,
                                      window, 0, 0);
}

bool HostTestApplication::getVSync() const
{
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // The render service's own value wins; the stored one answers only when that service is
    // absent.
    return render != nullptr ? render->getVSync() : m_vsync;
}

void HostTestApplication::setVSync(bool vsync)
{
    record(std::string("setVSync ") + (vsync ? "1" : "0"));
    m_vsync = vsync;
}

void HostTestApplication::setCursorMode(bool mode)
{
    record(std::string("setCursorMode ") + (mode ? "1" : "0"));
    m_cursorMode = mode;
}

void HostTestApplication::setCursorIcon(const const_string& name)
{
    record(std::string("setCursorIcon ") + name.c_str());
}

bool HostTestApplication::beginUpdate()
{
    getService<ThreadServiceInterface>(m_serviceProvider)->update();
    // Takes two unfocused states in a row to answer false. After a focus loss m_previousFocus is
    // still true, so one more update runs with input and clears it; the next call stops here. The
    // thread service above is updated in either case.
    if (m_focus == false && m_previousFocus == false)
    {
        return false;
    }
    m_previousFocus = m_focus;
    getService<InputServiceInterface>(m_serviceProvider)->update();
    return true;
}

void HostTestApplication::tick(float milliseconds)
{
    ++m_frames;
    SoundServiceInterface* sound = getService<SoundServiceInterface>(m_serviceProvider);
    if (sound != nullptr)
    {
        // A long pause reaches the sound service as 100 ms at most: 250 becomes 100, while 16
        // passes unchanged.
        sound->update(milliseconds > 100.f ? 100.f : milliseconds);
    }
    // Runs before the stop test, so the callback sees the last frame as well.
    if (onTick() != nullptr)
    {
        onTick()(m_frames);
    }
    // With the default of 3, frames 1 and 2 pass and frame 3 stops the platform. Ticks that still
    // arrive afterwards ask for the stop again.
    if (m_frames >= m_framesToRun)
    {
        record("tick " + std::to_string(m_frames) + " stop");
        getService<PlatformInterface>(m_serviceProvider)->stop();
    }
}

bool HostTestApplication::render()
{
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // False means that no scene was begun, so flush() must not follow.
    if (render == nullptr || render->beginScene() == false)
    {
        return false;
    }
    return true;
}

void HostTestApplication::flush()
{
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // Ends the scene that render() began, then presents it. Call it only after render() answered
    // true, which also means that the service exists.
    render->endScene();
    render->swapBuffers();
}

bool HostTestApplication::onFocus(bool focus, const gx::vec2f&)
{
    record(std::string("onFocus ") + (focus ? "1" : "0"));
    // A repeated state is ignored. Otherwise a second focus loss would set m_previousFocus to
    // false and drop the final update that beginUpdate() grants.
    if (focus != m_focus)
    {
        m_previousFocus = m_focus;
        m_focus = focus;
    }
    return true;
}

bool HostTestApplication::onClose()
{
    record("onClose");
    getService<PlatformInterface>(m_serviceProvider)->stop();
    return true;
}

void HostTestApplication::turnSound(bool on)
{
    record(std::string("turnSound ") + (on ? "1" : "0"));
}

void HostTestApplication::paint()
{
    if (render() == true)
    {
        flush();
    }
}

void HostTestApplication::finalize()
{
    // What is still there tells the shutdown order: the sound service and the interpreter outlive the
    // application's finalize, the codec plug-ins' factories and the input service do too.
    std::string state = "finalize";
    for (const char* key :
         {"SoundService", "ScriptService", "CodecService", "InputService", "UnicodeService", "FileService"})
    {
        // Adds "+" for a service that is still registered and "-" for one that is not, as in "
        // SoundService+".
        state += std::string(" ") + key + (registered(m_serviceProvider, key) ? "+" : "-");
    }
    // The line is written before the script constants are unregistered, so it shows the state on
    // entry.
    record(state);
    unregisterConstsApi();
}

void HostTestApplication::quit()
{
    record("quit");
    getService<PlatformInterface>(m_serviceProvider)->stop();
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render != nullptr)
    {
        render->onWindowClose();
    }
}

void HostTestApplication::minimizeWindow()
{
    record("minimizeWindow");
    getService<PlatformInterface>(m_serviceProvider)->minimizeWindow();
}

void HostTestApplication::setFixedContentResolution(bool fixed)
{
    record(std::string("setFixedContentResolution ") + (fixed ? "1" : "0"));
    m_fixedContentResolution = fixed;
}
} // namespace Ostrel::Tests

namespace Ostrel
{
// The seam of the host test executables: the test application in place of the game's.
bool createApplication(ApplicationInterface** out)
{
    // On success the caller owns the new application and hands it back to destroyApplication().
    if (out == nullptr)
    {
        return false;
    }
    *out = new Tests::HostTestApplication();
    return true;
}

void destroyApplication(ApplicationInterface* application)
{
    // The cast relies on createApplication() making this one type.
    Tests::HostTestApplication* test = static_cast<Tests::HostTestApplication*>(application);
    if (test == nullptr)
    {
        return;
    }
    // The interpreter and the sound service are gone by now; unicode and file services still serve.
    ServiceProviderInterface* provider = test->getServiceProvider();
    std::string state = "destroy";
    for (const char* key : {"SoundService", "ScriptService", "InputService", "UnicodeService", "FileService"})
    {
        state += std::string(" ") + key +
                 (provider != nullptr && provider->getService(key) != nullptr ? "+" : "-");
    }
    // Recorded while the object still exists, as record() logs through its service provider. The
    // journal entry outlives the delete.
    test->record(state);
    delete test;
}

const char* getBuildRevision()
{
    return "3122";
}
} // namespace Ostrel
