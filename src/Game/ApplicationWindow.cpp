/*
 * Works out the window's size and the area the content is drawn in, and pushes every change to the
 * platform, the render service, the observers and the game. The path is the same at creation and
 * on a change of mode: current resolution first, then the render viewport derived from it, then
 * those who receive both. m_currentResolution and m_renderViewport are the shared results, so they
 * must be recalculated before anyone is told. The rest handles cursor clipping, the cursor icon
 * and vertical sync, part of which is only stored for beginUpdate to apply.
 */
#include "Game/Application.h"

#include "Kernel/Core/Notification.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Resources/ResourceCursor.h"
#include "Resources/ResourceServiceInterface.h"
#include "ScriptAPI/GameServiceInterface.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// The nearest whole pixel of a positive size, at least one: a side fitted to a size far wider than high
// (or higher than wide) keeps a pixel instead of vanishing.
uint32_t whole(float value)
{
    // Adding a half before the truncating cast rounds to the nearest: 768.4 gives 768, and 0.2
    // gives 0, which is raised to 1. The value must not be negative, since the cast to an unsigned
    // type is not defined for that.
    return std::max(1u, static_cast<uint32_t>(value + 0.5f));
}

bool hasZeroSide(const Resolution& resolution)
{
    return resolution.getWidth() == 0 || resolution.getHeight() == 0;
}
} // namespace

bool Application::getFullscreenMode() const
{
    // Ask this, not m_fullscreen, for the mode in force: the command-line switch wins over the
    // stored wish.
    return m_nofullscreen ? false : m_fullscreen;
}

void Application::setFullscreenMode(bool fullscreen)
{
    // Compares the stored wish, not the mode in force. With fullscreen disabled by the command
    // line, a change still refreshes the window, and the game is told that the mode is windowed.
    if (fullscreen == m_fullscreen)
    {
        return;
    }
    m_fullscreen = fullscreen;
    // The member must be changed first, as the refresh reads the mode from it, and the game is
    // told last so that it receives the new resolution.
    invalidateWindow_();
    if (m_game != nullptr)
    {
        m_game->onFullscreen(m_currentResolution, getFullscreenMode());
    }
}

void Application::setFixedContentResolution(bool fixed)
{
    if (fixed == m_fixedContentResolution)
    {
        return;
    }
    m_fixedContentResolution = fixed;
    // The window keeps its mode, but the render viewport depends on the flag just set and has to
    // be worked out again.
    invalidateWindow_();
    if (m_game != nullptr)
    {
        m_game->onFixedContentResolution(m_currentResolution, fixed);
    }
}

// Shrinks the wanted size to the platform's largest client area and keeps its aspect; a size that
// already fits is returned unchanged and is not enlarged.
void Application::calcWindowResolution(Resolution& out) const
{
    Resolution largest(0, 0);
    if (m_platform != nullptr)
    {
        m_platform->getMaxClientResolution(largest);
    }
    const uint32_t width = m_windowResolution.getWidth();
    const uint32_t height = m_windowResolution.getHeight();
    // A size with a zero side has no aspect to keep, nor has a zero largest area to fit into.
    if (hasZeroSide(m_windowResolution) || hasZeroSide(largest))
    {
        out = m_windowResolution;
        return;
    }
    const float aspect = m_windowResolution.getAspectRatio();
    const float largestWidth = static_cast<float>(largest.getWidth());
    const float largestHeight = static_cast<float>(largest.getHeight());
    // Height is fitted first. For 1920x1080 in 1600x850, the width becomes 850 * 1.778 = 1511,
    // which fits, giving 1511x850. In 1366x1000, the width would be 1778, too wide, so the width
    // is set to 1366 and the height to 768.
    if (height > largest.getHeight())
    {
        const uint32_t fitted = whole(largestHeight * aspect);
        out = fitted <= largest.getWidth() ? Resolution(fitted, largest.getHeight())
                                           : Resolution(largest.getWidth(), whole(largestWidth / aspect));
        return;
    }
    // Reached when the height fits and only the width is too large: 1920x1080 in 1600x1200 becomes
    // 1600x900.
    if (width > largest.getWidth())
    {
        const uint32_t fitted = whole(largestWidth / aspect);
        out = fitted <= largest.getHeight() ? Resolution(largest.getWidth(), fitted)
                                            : Resolution(whole(largestHeight * aspect), largest.getHeight());
        return;
    }
    out = m_windowResolution;
}

bool Application::findBestAspectViewport_(float aspect, float& bestAspect, Viewport& viewport) const
{
    LOGGER_INFO(m_serviceProvider)("Application::findBestAspectViewport_ for aspect %f", aspect);
    // On false the output arguments are left untouched, so callers must fill them in themselves.
    if (m_aspectRatioViewports.empty())
    {
        LOGGER_INFO(m_serviceProvider)("Application::findBestAspectViewport_ empty");
        return false;
    }
    auto chosen = m_aspectRatioViewports.end();
    // The map is sorted by aspect, so the last match is the largest key that qualifies. With keys
    // 1.333 and 1.778, an aspect of 1.6 picks 1.333 and 2.1 picks 1.778, while 1.25 matches none
    // and falls back to 1.333.
    for (auto entry = m_aspectRatioViewports.begin(); entry != m_aspectRatioViewports.end(); ++entry)
    {
        // The tolerance keeps a key that differs from the aspect by rounding alone: 1.777780 still
        // matches an aspect of 1.777777.
        if (entry->first < aspect || std::fabs(entry->first - aspect) < 0.00001f)
        {
            chosen = entry;
        }
    }
    if (chosen == m_aspectRatioViewports.end())
    {
        chosen = m_aspectRatioViewports.begin();
    }
    bestAspect = chosen->first;
    viewport = chosen->second;
    LOGGER_INFO(m_serviceProvider)
    ("Application::findBestAspectViewport_ best aspect %f viewport [%f, %f, %f, %f]", bestAspect,
     viewport.begin.x, viewport.begin.y, viewport.end.x, viewport.end.y);
    return true;
}

void Application::calcRenderViewport(const Resolution& resolution, Viewport& viewport) const
{
    LOGGER_INFO(m_serviceProvider)
    ("Application::calcRenderViewport resolution [%d %d]", resolution.getWidth(), resolution.getHeight());
    // A minimised window has no area to place the content in: the viewport stays as it was.
    if (hasZeroSide(resolution))
    {
        return;
    }
    const float width = static_cast<float>(resolution.getWidth());
    const float height = static_cast<float>(resolution.getHeight());
    if (!m_fixedContentResolution)
    {
        viewport = Viewport(0.f, 0.f, width, height);
        return;
    }
    float aspect = 0.f;
    Viewport best;
    // Only the aspect of the chosen entry matters here; its rectangle is not used. With no
    // entries, the content's own aspect serves, and if the content has a zero side, the whole
    // resolution is taken.
    if (!findBestAspectViewport_(resolution.getAspectRatio(), aspect, best))
    {
        if (hasZeroSide(m_contentResolution))
        {
            viewport = Viewport(0.f, 0.f, width, height);
            return;
        }
        aspect = m_contentResolution.getAspectRatio();
    }
    // A ratio above 1 means the window is wider than the content, so the bars go left and right.
    // At 1920x1080 with aspect 1.333, the area is 1440 wide and runs from x 240 to 1680. At
    // 1024x768 with aspect 1.778, the ratio is 0.75, so the area is 576 high and runs from y 96 to
    // 672.
    const float ratio = (width / height) / aspect;
    const float areaWidth = ratio > 1.f ? aspect * height : width;
    const float areaHeight = ratio > 1.f ? height : width / aspect;
    const gx::vec2f begin((width - areaWidth) * 0.5f, (height - areaHeight) * 0.5f);
    viewport = Viewport(begin, gx::vec2f(begin.x + areaWidth, begin.y + areaHeight));
}

// Gives the viewport in the units of the content, not in window pixels as m_renderViewport does. A
// declared aspect viewport is used only with a fixed content resolution; otherwise it is the whole
// content with the window's aspect, which is 0 while the current resolution has a zero side.
void Application::getGameViewport(float& aspect, Viewport& viewport) const
{
    const float currentAspect = hasZeroSide(m_currentResolution) ? 0.f : m_currentResolution.getAspectRatio();
    if (m_fixedContentResolution && !hasZeroSide(m_currentResolution) &&
        findBestAspectViewport_(currentAspect, aspect, viewport))
    {
        return;
    }
    aspect = currentAspect;
    viewport = Viewport(0.f, 0.f, static_cast<float>(m_contentResolution.getWidth()),
                        static_cast<float>(m_contentResolution.getHeight()));
}

bool Application::isValidWindowMode() const
{
    // With the check turned off in the settings, every mode counts as valid.
    if (!m_windowModeCheck)
    {
        return true;
    }
    Resolution window(0, 0);
    // The fitted window size is tested even if the application is in fullscreen, since this asks
    // whether a window could hold the content.
    calcWindowResolution(window);
    LOGGER_INFO(m_serviceProvider)
    ("Application::isValidWindowMode resolution %d:%d\n", window.getWidth(), window.getHeight());
    float aspect = 0.f;
    Viewport viewport;
    if (!hasZeroSide(window) && findBestAspectViewport_(window.getAspectRatio(), aspect, viewport))
    {
        LOGGER_INFO(m_serviceProvider)
        ("Application::isValidWindowMode viewport (1) %f:%f\n", viewport.getWidth(), viewport.getHeight());
        // An exact fit is valid: a 1280x720 viewport passes in a 1280x720 window and fails in one
        // of 1024x576.
        return !(viewport.getWidth() > static_cast<float>(window.getWidth()) ||
                 viewport.getHeight() > static_cast<float>(window.getHeight()));
    }
    LOGGER_INFO(m_serviceProvider)
    ("Application::isValidWindowMode viewport (2) %d:%d\n", m_contentResolution.getWidth(),
     m_contentResolution.getHeight());
    return window.getWidth() >= m_contentResolution.getWidth() &&
           window.getHeight() >= m_contentResolution.getHeight();
}

void Application::calcCurrentResolution_(bool fullscreen)
{
    if (fullscreen)
    {
        // Without a platform the desktop size is unknown, and the previous resolution stays.
        if (m_platform != nullptr)
        {
            m_platform->getDesktopResolution(m_currentResolution);
        }
        return;
    }
    calcWindowResolution(m_currentResolution);
}

void Application::notifyWindowResolution_(bool fullscreen)
{
    if (NotificationServiceInterface* notifications =
            getService<NotificationServiceInterface>(m_serviceProvider))
    {
        // Observers receive the mode together with m_currentResolution, so the resolution must be
        // up to date before this is called.
        VisitorObserverCall2<bool, Resolution> visitor(fullscreen, m_currentResolution);
        notifications->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    }
}

bool Application::createRenderWindow(HWND window)
{
    const bool fullscreen = getFullscreenMode();
    calcCurrentResolution_(fullscreen);
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render != nullptr)
    {
        // Setup stores m_vsync without raising the flag that beginUpdate looks at, so the initial
        // value is passed to the render service here.
        render->setVSync(m_vsync);
    }
    LOGGER_WARNING(m_serviceProvider)
    ("Application::createRenderWindow current resolution %d %d %s", m_currentResolution.getWidth(),
     m_currentResolution.getHeight(), fullscreen ? "Fullscreen" : "Window");
    calcRenderViewport(m_currentResolution, m_renderViewport);
    LOGGER_INFO(m_serviceProvider)
    ("Application::createRenderWindow render viewport %f %f - %f %f", m_renderViewport.begin.x,
     m_renderViewport.begin.y, m_renderViewport.end.x, m_renderViewport.end.y);

    // The result is kept because paint refuses to draw until it is true. On failure the clip, the
    // game's render resources and the notification below are skipped.
    m_createRenderWindow =
        render != nullptr && render->createRenderWindow(m_currentResolution, m_contentResolution,
                                                        m_renderViewport, m_bits, fullscreen, window, 0, 0);
    if (!m_createRenderWindow)
    {
        LOGGER_ERROR(m_serviceProvider)("Application::createRenderWindow failed to create render window");
        return false;
    }
    // Only a bounded cursor is clipped now; every later change of mode clips in fullscreen.
    if (m_mouseBounded && m_platform != nullptr)
    {
        if (fullscreen)
        {
            m_platform->setCursorClip(m_renderViewport);
        }
        else
        {
            m_platform->removeCursorClip();
        }
    }
    if (m_game != nullptr)
    {
        // The game creates its render resources only once the render window exists.
        m_game->initializeRenderResources();
    }
    notifyWindowResolution_(fullscreen);
    return true;
}

// Applies a changed mode to the existing window. The callers change their flag before calling and
// send the game their own specific event afterwards.
void Application::invalidateWindow_()
{
    const bool fullscreen = getFullscreenMode();
    calcCurrentResolution_(fullscreen);
    LOGGER_WARNING(m_serviceProvider)
    ("Application::invalidateWindow_ %d Current Resolution %d %d", fullscreen ? 1 : 0,
     m_currentResolution.getWidth(), m_currentResolution.getHeight());
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render != nullptr)
    {
        render->setVSync(m_vsync);
    }
    if (m_platform != nullptr)
    {
        m_platform->notifyWindowModeChanged(m_currentResolution, fullscreen);
    }
    calcRenderViewport(m_currentResolution, m_renderViewport);
    LOGGER_INFO(m_serviceProvider)
    ("Application::invalidateWindow_ Render Viewport %f %f - %f %f", m_renderViewport.begin.x,
     m_renderViewport.begin.y, m_renderViewport.end.x, m_renderViewport.end.y);
    if (fullscreen)
    {
        if (m_platform != nullptr)
        {
            // In fullscreen the cursor is clipped whether or not bounding was asked for, and
            // m_mouseBounded keeps the wish for the return to a window.
            m_platform->setCursorClip(m_renderViewport);
        }
    }
    else
    {
        // Called with its own value to restore the clip wanted in a window; it uses the viewport
        // just recalculated, so it must come after calcRenderViewport.
        setMouseBounded(m_mouseBounded);
    }
    if (render != nullptr)
    {
        render->changeWindowMode(m_currentResolution, m_contentResolution, m_renderViewport, fullscreen);
    }
    notifyWindowResolution_(fullscreen);
    if (m_game != nullptr)
    {
        m_game->onRenderViewport(m_renderViewport, m_contentResolution);
    }
}

void Application::setMouseBounded(bool bounded)
{
    m_mouseBounded = bounded;
    // In fullscreen the wish is only stored, as the clip there belongs to the mode;
    // invalidateWindow_ applies it when the window returns.
    if (getFullscreenMode() || m_platform == nullptr)
    {
        return;
    }
    if (bounded)
    {
        m_platform->setCursorClip(m_renderViewport);
    }
    else
    {
        m_platform->removeCursorClip();
    }
}

void Application::setVSync(bool vsync)
{
    if (vsync == m_vsync)
    {
        return;
    }
    m_vsync = vsync;
    // Nothing is switched yet: beginUpdate passes the value on during the next frame that it does
    // not skip.
    m_invalidateVsync = true;
}

bool Application::getVSync() const
{
    // Asks the render service and not m_vsync, so the answer is the service's state and not a
    // change still waiting; without the service it is false.
    const RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    return render != nullptr && render->getVSync();
}

void Application::setCursorMode(bool mode)
{
    m_cursorMode = mode;
    if (m_game != nullptr)
    {
        m_game->setCursorMode(mode);
    }
    // Together with the test in setCursorIcon this makes the order free: the icon is sent when the
    // second of the two, mode on and icon known, arrives.
    if (mode && m_cursorResource != nullptr)
    {
        sendCursorIcon_();
    }
    m_invalidateCursorMode = true;
}

// The caller must make sure that m_cursorResource is set; only the platform is tested here.
void Application::sendCursorIcon_()
{
    if (m_platform == nullptr)
    {
        return;
    }
    uint32_t size = 0;
    const uint8_t* data = m_cursorResource->getBuffer(size);
    m_platform->notifyCursorIconSetup(m_cursorResource->getPath(), data, size);
}

void Application::setCursorIcon(const const_string& name)
{
    // The reference taken of the previous cursor goes back; its compiled data stays for others that
    // hold it.
    if (m_cursorResource != nullptr)
    {
        m_cursorResource->decrementReference();
        m_cursorResource = nullptr;
    }
    ResourceServiceInterface* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    ResourceReference* resource = resources != nullptr ? resources->getResource(name) : nullptr;
    auto* cursor = dynamic_cast<ResourceCursor*>(resource);
    if (cursor == nullptr)
    {
        // A resource was found under the name but is not a cursor. The lookup's reference still
        // has to be returned, or it would stay held with nobody to release it.
        if (resource != nullptr)
        {
            resource->decrementReference();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("Application::setCursorIcon: can't find resource cursor %s", name.c_str());
        return;
    }
    // The reference from the lookup is kept with the pointer and is given back by the next
    // setCursorIcon or by finalize.
    m_cursorResource = cursor;
    if (m_cursorMode)
    {
        sendCursorIcon_();
    }
}
} // namespace Ostrel
