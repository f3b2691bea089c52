#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Config/ResourcePackDesc.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Viewport.h"
#include "Shims/Win32/Windows.h"

#include <string>
#include <vector>

namespace Ostrel
{
struct StartupSettings;
class PlatformInterface;

// The application as the engine services see it, registered as "ApplicationService": its viewports and
// the handlers of the input events that the input service drains every frame.
class ApplicationInterface : public ServiceInterface
{
public:
    // The content resolution of the game.
    virtual Resolution getContentResolution() const = 0;
    // The current window resolution: the client size of the window in its present mode, in window pixels.
    virtual Resolution getCurrentResolution() const = 0;
    // The area of the window, in window pixels, in which content is drawn; recomputed with every change
    // of window mode or resolution.
    virtual Viewport getRenderViewport() const = 0;
    // The content-space viewport for the current aspect: the best-matching aspect viewport of the game
    // settings, else the whole content resolution.
    virtual void getGameViewport(float& aspect, Viewport& viewport) const = 0;
    // The debug-draw bits that the player passes to every render call of a frame: 1 draws the pick
    // outlines, 4 the bounding boxes of nodes. 0 outside development.
    virtual unsigned int getDebugMask() const = 0;

    // Input handlers; points are in content coordinates. The input service ignores their answers.
    virtual bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) = 0;
    virtual bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button,
                                    bool isDown) = 0;
    virtual bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) = 0;
    // The cursor entered the window: false, and nothing told, for a point outside the valid area.
    virtual bool onAppMouseEnter(const gx::vec2f& point) = 0;
    virtual void onAppMouseLeave() = 0;

    // What the platform host asks of the application, in the order of its start-up, loop and shutdown.
    // Creates the application's own services and registers the script API.
    virtual bool initialize() = 0;
    // Takes what it needs of the settings and the command line (with its padding blanks).
    virtual bool setup(const std::string& commandLine, const StartupSettings& settings) = 0;
    virtual bool createGame(const std::wstring& personalityModule, const const_string& locale,
                            const TVectorResourcePackDesc& resourcePacks,
                            const TVectorResourcePackDesc& languagePacks) = 0;
    // The game's title (UTF-8), empty when there is no text service.
    virtual const const_string& getProjectTitle() const = 0;
    virtual bool initGame(const TMapParams& params, const std::string& scriptParameters) = 0;
    virtual bool getFullscreenMode() const = 0;
    virtual void setFullscreenMode(bool fullscreen) = 0;
    // The settings' window size scaled down, aspect kept, to fit the platform's largest client area.
    virtual void calcWindowResolution(Resolution& out) const = 0;
    virtual bool createRenderWindow(HWND window) = 0;
    virtual bool getVSync() const = 0;
    virtual bool hasMaximizeBox() const = 0;
    // The particle switch (off with " -particles "): while it is off particle emitters neither advance
    // nor draw.
    virtual void setParticlesEnabled(bool enabled) = 0;
    virtual bool getParticlesEnabled() const = 0;
    // The vsync and cursor switches of scripts. A vsync or cursor-mode change is only marked here and
    // applied to the render service and the platform at the start of the next frame.
    virtual void setVSync(bool vsync) = 0;
    // With the mode on the system cursor is shown over the window, with it off only the engine's arrow.
    virtual void setCursorMode(bool mode) = 0;
    virtual bool getCursorMode() const = 0;
    // The cursor resource of the name becomes the system cursor's icon (handed to the platform while the
    // cursor mode is on); a name of no resource keeps none, with a log line.
    virtual void setCursorIcon(const const_string& name) = 0;
    // Finishes thread tasks; false when not focused now and at the previous update, or when the game's
    // update failed (the application then stops the platform).
    virtual bool beginUpdate() = 0;
    virtual void tick(float milliseconds) = 0;
    virtual bool isFocus() const = 0;
    // Begins the scene and renders the game; false when nothing was begun.
    virtual bool render() = 0;
    // Ends the scene and presents it.
    virtual void flush() = 0;
    virtual bool onFocus(bool focus, const gx::vec2f& point) = 0;
    // The window is asked to close; false when the game keeps it open.
    virtual bool onClose() = 0;
    virtual void turnSound(bool on) = 0;
    // One frame for a window repaint in windowed mode.
    virtual void paint() = 0;
    // The game's last events and the application's own services.
    virtual void finalize() = 0;

    // Input blocks, the bounded mouse, the on-screen keyboard and the platform, as scripts reach them.
    // The platform host the application runs on ("PlatformService"), or null before it is known.
    virtual PlatformInterface* getPlatform() const = 0;
    // While set, mouse-button events are dropped before the game sees them.
    virtual void setInputMouseButtonEventBlock(bool block) = 0;
    virtual bool getInputMouseButtonEventBlock() const = 0;
    // In windowed mode a bounded cursor is held inside the render viewport.
    virtual void setMouseBounded(bool bounded) = 0;
    virtual bool getMouseBounded() const = 0;
    // Passed to the platform, where they do nothing on this one.
    virtual void showKeyboard() = 0;
    virtual void hideKeyboard() = 0;
    // The platform tag of the start-up settings (" -platform:", "WIN" by default).
    virtual const const_string& getPlatformName() const = 0;

    // The game's folder and its codename from the settings.
    virtual const const_string& getBaseDir() const = 0;
    virtual const const_string& getProjectCodename() const = 0;
    // Whether the window fits the content (or the aspect viewport of its aspect); true unless the
    // settings ask for the check.
    virtual bool isValidWindowMode() const = 0;
    // A named event of the platform or the scripts for the game; false without a game.
    virtual bool onUserEvent(const const_string& event, const TMapParams& params) = 0;

    // What scripts ask of the application window.
    // Stops the platform's loop and tells the render service that the window closes.
    virtual void quit() = 0;
    // Hands the request to the platform.
    virtual void minimizeWindow() = 0;
    // Whether the content keeps its aspect ratio inside the window; a change re-lays the window out and
    // tells the game.
    virtual void setFixedContentResolution(bool fixed) = 0;
    virtual bool getFixedContentResolution() const = 0;

protected:
    ~ApplicationInterface() = default;
};

OSTREL_SERVICE_KEY(ApplicationInterface, "ApplicationService");

// The seam to the application subsystem: the executable links one definition of these three.
bool createApplication(ApplicationInterface** out);
void destroyApplication(ApplicationInterface* application);
// The build revision text written to the log at start-up.
const char* getBuildRevision();
} // namespace Ostrel
