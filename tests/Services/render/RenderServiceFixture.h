#pragma once

// The render service, the texture service and the material service on the recording render system, with
// the file service, the codec service and the engine's image codecs, a of the test's own and helpers for
// quads and committed traces.

#include "Kernel/Files/ArchiveService.h"
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Config/ConfigTestKernel.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Services/RenderCameraInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RecordingRenderSystem.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class TestCamera final : public RenderCameraInterface
{
public:
    TestCamera(const const_string& target, const Viewport& viewport, float scale = 1.f)
        : m_target(target), m_viewport(viewport)
    {
        m_projection = gx::mat4f::identity();
        m_projection.m[0] = scale;
        m_view = gx::mat4f::identity();
        m_view.m[12] = scale;
    }

    const gx::mat4f& getProjectionMatrix() const override { return m_projection; }
    const gx::mat4f& getViewMatrix() const override { return m_view; }
    const Viewport& getViewport() const override { return m_viewport; }
    const const_string& getRenderTarget() const override { return m_target; }

    gx::mat4f m_projection;
    gx::mat4f m_view;

private:
    const_string m_target;
    Viewport m_viewport;
};

// Four vertices of an axis-aligned quad.
void makeQuad(RenderVertex2D* out, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF);
std::vector<RenderVertex2D> makeQuads(uint32_t count, float size = 2.f);

// Compares a trace with the committed file traces/<name>.txt; with ENGINEHOST_UPDATE_TRACES=1 in the
// environment the file is written instead.
::testing::AssertionResult matchesTrace(const std::string& trace, const std::string& name);

class RenderServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // createRenderWindow on a 800 x 600 window with the whole window as render viewport.
    bool openWindow();
    const RenderMaterial* material(const char* group, uint32_t index = 0);

    // The kernel with the file service over a temporary folder mounted as the group of empty name.
    ConfigTestKernel m_kernel;
    RecordingRenderSystem m_system;
    ArchiveServiceInterface* m_archive = nullptr;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
};
} // namespace Ostrel::Tests
