#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Viewport.h"

namespace Ostrel
{
using Tolvex::const_string;

// What the render service needs of a camera: its matrices, the part of the content it draws into (in
// the units of the window resolution given to the render service) and the name of its render target
// ("Window" for the window, empty for none).
class RenderCameraInterface
{
public:
    virtual const gx::mat4f& getProjectionMatrix() const = 0;
    virtual const gx::mat4f& getViewMatrix() const = 0;
    virtual const Viewport& getViewport() const = 0;
    virtual const const_string& getRenderTarget() const = 0;

protected:
    ~RenderCameraInterface() = default;
};
} // namespace Ostrel
