#pragma once

#include "Kernel/Values/Math.h"

namespace Ostrel
{
// Receives every mouse event of the game, whatever lies under the cursor. The answers are ignored.
class GlobalMouseHandler
{
public:
    virtual bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point,
                                              unsigned int button, bool isDown) = 0;
    virtual bool handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point,
                                                   unsigned int button, bool isDown) = 0;
    virtual bool handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point,
                                                 unsigned int button, bool isDown) = 0;
    virtual bool handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                                       int wheel) = 0;

protected:
    ~GlobalMouseHandler() = default;
};
} // namespace Ostrel
