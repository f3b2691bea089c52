/*
 * Carries the running game: the work of a frame is split into update, tick, render and buffer
 * swap, and window, focus, mouse, key and user events are handed on to the game. The services are
 * looked up again on each use and may be absent, so the calls are guarded and a missing service
 * just drops its step. Focus drives the updates through m_focus and m_update, and m_mouseEnter
 * remembers whether the cursor counts as inside. Changes of vertical sync and cursor mode are only
 * flagged elsewhere and reach the platform at the end of beginUpdate.
 */
#include "Game/Application.h"

#include "Kernel/Core/SmallBlockAllocator.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Nodes/PlayerServiceInterface.h"
#include "ScriptAPI/GameServiceInterface.h"
#include "Services/InputServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/SoundServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// The development keys (Windows virtual-key codes).
constexpr unsigned VK_KEY_F3 = 114;
constexpr unsigned VK_KEY_F5 = 116;
constexpr unsigned VK_KEY_F6 = 117;
constexpr unsigned VK_KEY_F8 = 119;
constexpr unsigned VK_KEY_F9 = 120;
constexpr unsigned VK_KEY_F10 = 121;
constexpr unsigned VK_KEY_F11 = 122;
} // namespace

// False has two meanings: the frame is skipped because the focus is away, or the game's update
// asked to end, in which case quit has already run.
bool Application::beginUpdate()
{
    // Finished tasks are retired even while updates stop.
    if (ThreadServiceInterface* threads = getService<ThreadServiceInterface>(m_serviceProvider))
    {
        threads->update();
    }
    // m_update holds the focus as it was after the last updated frame. Testing both lets one more
    // update run after the focus goes, and lets updates resume at once when it returns. While
    // frames are skipped here, the flagged changes below stay pending.
    if (!m_update && !m_focus)
    {
        return false;
    }
    if (InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider))
    {
        input->update();
    }
    if (m_game != nullptr && !m_game->update())
    {
        quit();
        return false;
    }
    // The frame that lost the focus still updated; the next one does not.
    m_update = m_focus;

    // Several setVSync calls between two frames end in one change here, with the last value. The
    // flag is cleared even if neither the render service nor the platform is there.
    if (m_invalidateVsync)
    {
        if (RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider))
        {
            render->setVSync(m_vsync);
        }
        if (m_platform != nullptr)
        {
            m_platform->setVSync(m_vsync);
        }
        m_invalidateVsync = false;
    }
    if (m_invalidateCursorMode)
    {
        if (m_platform != nullptr)
        {
            m_platform->setCursorMode(m_cursorMode);
        }
        m_invalidateCursorMode = false;
    }
    return true;
}

void Application::tick(float milliseconds)
{
    // A long stall must not become one huge step: with the default limit of 100, a frame of 2500
    // ms advances the game and the sound by 100 ms, while 16 ms passes unchanged.
    const float timing = std::min(milliseconds, m_maxTiming);
    if (m_game != nullptr)
    {
        m_game->tick(timing);
    }
    if (SoundServiceInterface* sound = getService<SoundServiceInterface>(m_serviceProvider))
    {
        sound->update(timing);
    }
}

bool Application::render()
{
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    // After a refused beginScene there must be no endScene, so the frame ends here and false tells
    // the caller that nothing was drawn.
    if (render == nullptr || !render->beginScene())
    {
        return false;
    }
    if (m_game != nullptr)
    {
        m_game->render();
    }
    render->endScene();
    return true;
}

void Application::flush()
{
    if (RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider))
    {
        render->swapBuffers();
    }
}

// Redraws outside the normal frame: scene and buffer swap in one call, with no update or tick. It
// does nothing until createRenderWindow has succeeded and a game exists.
void Application::paint()
{
    if (m_game == nullptr || !m_createRenderWindow)
    {
        return;
    }
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr || !render->beginScene())
    {
        return;
    }
    m_game->render();
    render->endScene();
    render->swapBuffers();
}

bool Application::onFocus(bool focus, const gx::vec2f& point)
{
    LOGGER_INFO(m_serviceProvider)("Application::onFocus from %d to %d", m_focus ? 1 : 0, focus ? 1 : 0);
    // A repeated notice of the same state stops here, so the game hears of changes only. The
    // result tells whether the focus changed, not what the game made of it.
    if (focus == m_focus)
    {
        return false;
    }
    m_focus = focus;
    if (m_game != nullptr)
    {
        m_game->onFocus(focus);
        if (focus)
        {
            // Gaining the focus enters the mouse only if the input service accepts the point;
            // losing it makes the mouse leave unconditionally.
            onAppMouseEnter(point);
        }
        else
        {
            onAppMouseLeave();
        }
    }
    return true;
}

bool Application::onClose()
{
    // The game can refuse to close by returning false; without a game the application quits at
    // once.
    if (m_game != nullptr && !m_game->onClose())
    {
        return false;
    }
    quit();
    return true;
}

// Ends the loop but destroys nothing: the game and the services live on until finalize.
void Application::quit()
{
    if (m_platform != nullptr)
    {
        m_platform->stop();
    }
    if (RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider))
    {
        render->onWindowClose();
    }
}

void Application::turnSound(bool on)
{
    SoundServiceInterface* sound = getService<SoundServiceInterface>(m_serviceProvider);
    // The two directions mirror each other: sound, game, stream when turning on, and stream, game,
    // sound when turning off. The game is thus told while the sound is on and the stream is off in
    // both cases.
    if (on)
    {
        if (sound != nullptr)
        {
            sound->onTurnSound(true);
        }
        if (m_game != nullptr)
        {
            m_game->onTurnSound(true);
        }
        if (sound != nullptr)
        {
            sound->onTurnStream(true);
        }
        return;
    }
    if (sound != nullptr)
    {
        sound->onTurnStream(false);
    }
    if (m_game != nullptr)
    {
        m_game->onTurnSound(false);
    }
    if (sound != nullptr)
    {
        sound->onTurnSound(false);
    }
}

bool Application::onAppMouseEnter(const gx::vec2f& point)
{
    InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
    if (input == nullptr || !input->validCursorPosition(point))
    {
        return false;
    }
    m_mouseEnter = true;
    if (m_game != nullptr)
    {
        m_game->onAppMouseEnter(point);
    }
    return true;
}

void Application::onAppMouseLeave()
{
    m_mouseEnter = false;
    if (m_game != nullptr)
    {
        m_game->onAppMouseLeave();
    }
}

bool Application::onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel)
{
    InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
    if (input == nullptr || !input->validCursorPosition(point))
    {
        // A move to an invalid position only clears the flag, and the game gets no leave call from
        // here. The next valid move then enters the mouse again.
        m_mouseEnter = false;
        return false;
    }
    // If no enter event came first, the move itself makes one, so the game hears of the entry
    // before it handles the move.
    if (!m_mouseEnter)
    {
        onAppMouseEnter(point);
    }
    return m_game != nullptr && m_game->handleMouseMove(touchId, point, dx, dy, wheel);
}

bool Application::onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown)
{
    // The block drops the whole begin, handle, end sequence, releases included, so the game does
    // not see half of it.
    if (m_inputMouseButtonEventBlock || m_game == nullptr)
    {
        return false;
    }
    m_game->handleMouseButtonEventBegin(touchId, point, button, isDown);
    // The result comes from this middle call alone; the end call runs whether or not the event was
    // handled.
    const bool handled = m_game->handleMouseButtonEvent(touchId, point, button, isDown);
    m_game->handleMouseButtonEventEnd(touchId, point, button, isDown);
    return handled;
}

bool Application::onKeyEvent(const gx::vec2f& point, unsigned key, unsigned code, bool isDown)
{
    // These keys act on press, not on release, and are not consumed: the event still goes to the
    // game below.
    if (m_developmentMode && isDown)
    {
        switch (key)
        {
        case VK_KEY_F3:
            Tolvex::allocator_report();
            break;
        case VK_KEY_F5:
            // The resources are not reloaded from their files in this build.
            break;
        case VK_KEY_F6:
            // Each of the mask keys flips its own bit and leaves the others: from 0, F6 gives 1,
            // F10 then gives 5, and F6 again leaves 4.
            m_debugMask ^= 1u;
            break;
        case VK_KEY_F8:
            m_debugMask ^= 16u;
            break;
        case VK_KEY_F9:
            m_debugMask ^= 2u;
            break;
        case VK_KEY_F10:
            m_debugMask ^= 4u;
            break;
        case VK_KEY_F11:
            if (m_game != nullptr && m_game->getPlayer() != nullptr)
            {
                m_game->getPlayer()->toggleDebugText();
            }
            break;
        default:
            break;
        }
    }
    return m_game != nullptr && m_game->handleKeyEvent(point, key, code, isDown);
}

bool Application::onUserEvent(const const_string& event, const TMapParams& params)
{
    if (m_game == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Application::onUserEvent %s game not create", event.c_str());
        return false;
    }
    // True means that the event was delivered to a game, not that the game acted on it.
    m_game->onUserEvent(event, params);
    return true;
}

void Application::minimizeWindow()
{
    if (m_platform != nullptr)
    {
        m_platform->minimizeWindow();
    }
}

void Application::showKeyboard()
{
    if (m_platform != nullptr)
    {
        m_platform->showKeyboard();
    }
}

void Application::hideKeyboard()
{
    if (m_platform != nullptr)
    {
        m_platform->hideKeyboard();
    }
}
} // namespace Ostrel
