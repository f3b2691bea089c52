#pragma once

#include "Nodes/BasicVertices.h"
#include "Services/RenderVertex2D.h"

#include <vector>

namespace Ostrel
{
using TVectorRenderVertex2D = std::vector<RenderVertex2D>;

// A growable vertex array rebuilt on request after parts of it were marked stale.
class VectorVertices : public BasicVertices<TVectorRenderVertex2D>
{
protected:
    ~VectorVertices() = default;
};
} // namespace Ostrel
