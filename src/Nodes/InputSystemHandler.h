#pragma once

#include "Kernel/Values/Math.h"

namespace Ostrel
{
// The five input operations of everything that is handed the game's input events in turn: the mouse
// picker and its traps here, the scene player and the game above. Each answers whether it handled the
// event. Points are in content coordinates; buttons are 0 left, 1 right, 2 middle.
class InputSystemHandler
{
public:
    virtual bool handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                                bool isDown) = 0;
    virtual bool handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                        bool isDown) = 0;
    virtual bool handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point,
                                             unsigned int button, bool isDown) = 0;
    virtual bool handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                           bool isDown) = 0;
    virtual bool handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                                 int wheel) = 0;

protected:
    ~InputSystemHandler() = default;
};
} // namespace Ostrel
