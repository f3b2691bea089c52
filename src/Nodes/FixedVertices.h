#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/BasicVertices.h"
#include "Services/RenderVertex2D.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Ostrel
{
// A fixed array of N vertices rebuilt on request after parts of it were marked stale; the owner brings
// it up to date (`getVertices`) before it draws or measures it, and marks bits whenever its geometry,
// colour or texture coordinates change.
template <size_t N> class FixedVertices : public BasicVertices<std::array<RenderVertex2D, N>>
{
public:
    using TArrayRenderVertex2D = std::array<RenderVertex2D, N>;
    static constexpr size_t vertexCount = N;

protected:
    ~FixedVertices() = default;
};

// The box of the x and y of the vertices' positions; `count` is at least 1.
inline void boundingBoxOfVertices(gx::box2f& boundingBox, const RenderVertex2D* vertices, size_t count)
{
    boundingBox.minimum = gx::vec2f(vertices[0].pos.x, vertices[0].pos.y);
    boundingBox.maximum = boundingBox.minimum;
    for (size_t index = 1; index < count; ++index)
    {
        const gx::vec3f& position = vertices[index].pos;
        boundingBox.minimum.x = std::min(boundingBox.minimum.x, position.x);
        boundingBox.minimum.y = std::min(boundingBox.minimum.y, position.y);
        boundingBox.maximum.x = std::max(boundingBox.maximum.x, position.x);
        boundingBox.maximum.y = std::max(boundingBox.maximum.y, position.y);
    }
}
} // namespace Ostrel
