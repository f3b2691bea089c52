#pragma once

#include "Kernel/Values/Viewport.h"

#include <vector>

namespace Ostrel
{
// The content viewport to use for one window aspect ratio (width over height).
struct AspectRatioViewports
{
    float width = 0.f;
    float height = 0.f;
    Viewport viewport;
};

using TVectorAspectRatioViewports = std::vector<AspectRatioViewports>;
} // namespace Ostrel
