#pragma once

#include "Nodes/Node.h"

namespace Ostrel
{
// A plain node to attach other nodes to. It never draws the debug outline.
class Point : public Node
{
protected:
    void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask) override;
};
} // namespace Ostrel
