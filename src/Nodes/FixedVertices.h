#pragma once

#include "Nodes/BasicVertices.h"
#include "Services/RenderVertex2D.h"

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
} // namespace Ostrel
