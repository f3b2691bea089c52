#include "Nodes/Camera2D.h"

#include "Services/RenderServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
void Camera2D::updateMatrix_()
{
    Frame frame;
    RenderServiceInterface* render = beginUpdate_(frame);
    if (render == nullptr)
    {
        return;
    }
    // The part of the content shown: the world viewport within the game viewport. It has an area
    // whenever the render viewport has one.
    const Viewport shown(
        std::max(frame.world.begin.x, frame.game.begin.x), std::max(frame.world.begin.y, frame.game.begin.y),
        std::min(frame.world.end.x, frame.game.end.x), std::min(frame.world.end.y, frame.game.end.y));
    if (!(shown.getWidth() > 0.f && shown.getHeight() > 0.f))
    {
        clearRenderViewport_();
        return;
    }
    gx::mat4f view;
    gx::mat4f projection;
    render->makeViewMatrixFromViewport(view, frame.render);
    render->makeProjectionOrthogonal(projection, shown, -1000.f, 1000.f);
    endUpdate_(view, projection);
}
} // namespace Ostrel
