/*
 * Maps a camera's local viewport to window pixels and manages the observer that reports resolution
 * changes. The mapping goes from local to world coordinates, is clamped to the game viewport and
 * is then scaled to the window. Camera nodes call these helpers while updating their matrices and
 * while being activated, deactivated or destroyed.
 */
#include "Nodes/Camera.h"

#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
void Camera::setRenderTarget(const const_string& target)
{
    if (m_renderTarget == target)
    {
        return;
    }
    m_renderTarget = target;
}

RenderServiceInterface* Camera::calcFrame_(ServiceProviderInterface* provider, const char* owner,
                                           const gx::mat4f& world, const Viewport& local, Frame& frame)
{
    // Emptied first, so each early return leaves an empty render viewport; the real one is stored
    // only after the last check.
    frame.render = Viewport();
    ApplicationInterface* application = getService<ApplicationInterface>(provider);
    if (application == nullptr)
    {
        LOGGER_ERROR(provider)("%s::updateMatrix_ no application", owner);
        return nullptr;
    }
    frame.window = application->getCurrentResolution();
    frame.content = application->getContentResolution();
    // Only two corners are transformed, so the result is the axis-aligned rectangle they span,
    // even under a rotated matrix.
    frame.world = Viewport(gx::transformPoint(local.begin, world), gx::transformPoint(local.end, world));
    float aspect = 0.f;
    application->getGameViewport(aspect, frame.game);

    const float windowWidth = static_cast<float>(frame.window.getWidth());
    const float windowHeight = static_cast<float>(frame.window.getHeight());
    const float gameWidth = frame.game.getWidth();
    const float gameHeight = frame.game.getHeight();
    // A minimised window or a game viewport without area has no pixels to map onto; the comparisons
    // also refuse NaN.
    if (!(windowWidth > 0.f && windowHeight > 0.f && gameWidth > 0.f && gameHeight > 0.f))
    {
        return nullptr;
    }
    // Each corner clamped on its own to the game viewport, then scaled to window pixels.
    const Viewport render(
        std::max(frame.world.begin.x - frame.game.begin.x, 0.f) * windowWidth / gameWidth,
        std::max(frame.world.begin.y - frame.game.begin.y, 0.f) * windowHeight / gameHeight,
        std::min(frame.world.end.x - frame.game.begin.x, gameWidth) * windowWidth / gameWidth,
        std::min(frame.world.end.y - frame.game.begin.y, gameHeight) * windowHeight / gameHeight);
    // With a game viewport from 0 to 1000 and a window 2000 wide, a world span of 900 to 1200
    // gives 1800 to 2000. A span of 1100 to 1200 gives 2200 to 2000, a negative width, and is
    // refused. An infinite width would pass the size test, hence the checks on each coordinate.
    if (!(render.getWidth() > 0.f && render.getHeight() > 0.f) || !std::isfinite(render.begin.x) ||
        !std::isfinite(render.begin.y) || !std::isfinite(render.end.x) || !std::isfinite(render.end.y))
    {
        return nullptr;
    }
    // Looked up last, so a missing render service is logged only when there is an area to draw
    // into.
    RenderServiceInterface* renderService = getService<RenderServiceInterface>(provider);
    if (renderService == nullptr)
    {
        LOGGER_ERROR(provider)("%s::updateMatrix_ no render service", owner);
        return nullptr;
    }
    frame.render = render;
    return renderService;
}

Observer* Camera::addResolutionObserver_(ServiceProviderInterface* provider, const char* owner,
                                         Observer* observer)
{
    NotificationServiceInterface* notifications = getService<NotificationServiceInterface>(provider);
    if (notifications == nullptr)
    {
        LOGGER_ERROR(provider)("%s::_activate no notification service", owner);
        // The observer belongs to this function from the call on, so the caller must not free it
        // on a null answer.
        delete observer;
        return nullptr;
    }
    notifications->addObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, observer);
    return observer;
}

void Camera::removeResolutionObserver_(ServiceProviderInterface* provider, Observer*& observer)
{
    if (observer == nullptr)
    {
        return;
    }
    Observer* kept = observer;
    // Emptied before the service is called, so a repeated removal finds null and cannot free the
    // observer twice.
    observer = nullptr;
    if (NotificationServiceInterface* notifications = getService<NotificationServiceInterface>(provider);
        notifications != nullptr)
    {
        notifications->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, kept);
        return;
    }
    // The service went first and cannot have called it since.
    delete kept;
}

bool Camera::isFinite_(const gx::mat4f& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m),
                       [](float value) { return std::isfinite(value); });
}
} // namespace Ostrel
