#pragma once

#include "Kernel/Values/Math.h"

namespace Ostrel
{
// Receives every key event of the game. The answer is ignored.
class GlobalKeyHandler
{
public:
    virtual bool handleGlobalKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                                      bool isDown) = 0;

protected:
    ~GlobalKeyHandler() = default;
};
} // namespace Ostrel
