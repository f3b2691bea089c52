#pragma once

// An orthographic camera over a whole window of the benchmarks, through the render service's matrices,
// drawing into the window itself.

#include "Kernel/Values/Viewport.h"
#include "Services/RenderCameraInterface.h"
#include "Services/RenderServiceInterface.h"

#include <cstdint>

namespace Ostrel::Bench
{
class WindowBenchCamera final : public RenderCameraInterface
{
public:
    void setUp(RenderServiceInterface* render, uint32_t width, uint32_t height)
    {
        m_viewport = Viewport(0.f, 0.f, float(width), float(height));
        render->makeProjectionOrthogonal(m_projection, m_viewport, -1000.f, 1000.f);
        render->makeViewMatrixFromViewport(m_view, m_viewport);
    }
    const gx::mat4f& getProjectionMatrix() const override { return m_projection; }
    const gx::mat4f& getViewMatrix() const override { return m_view; }
    const Viewport& getViewport() const override { return m_viewport; }
    const const_string& getRenderTarget() const override { return const_string::none(); }

private:
    gx::mat4f m_projection;
    gx::mat4f m_view;
    Viewport m_viewport;
};
} // namespace Ostrel::Bench
