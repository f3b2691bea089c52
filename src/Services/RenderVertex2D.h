#pragma once

#include "Kernel/Values/Math.h"
#include "System/RenderSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
// The one vertex layout of 2D rendering: position, packed ARGB colour (alpha in the top byte) and the
// texture coordinates of the two texture stages. Declared to the render system as size 32, format 0x342.
struct RenderVertex2D
{
    gx::vec3f pos;
    uint32_t color;
    gx::vec2f uv;
    gx::vec2f uv2;
};

static_assert(sizeof(RenderVertex2D) == 32, "the render system is told 32-byte vertices");

constexpr uint32_t RenderVertex2DFormat = 0x342;

// Primitive kinds of render objects; the render system's codes.
using PrimitiveType = EPrimitiveType;
} // namespace Ostrel
