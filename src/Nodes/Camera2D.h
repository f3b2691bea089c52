#pragma once

#include "Nodes/CameraNode.h"

namespace Ostrel
{
// An orthographic camera: its local viewport (content units), moved by the node's world matrix and
// clamped to the application's game viewport, is what it shows and where in the window it shows it.
class Camera2D : public CameraNode<Camera2D>
{
public:
    static constexpr const char* ClassName = "Camera2D";

private:
    friend class CameraNode<Camera2D>;
    void updateMatrix_();
};
} // namespace Ostrel
