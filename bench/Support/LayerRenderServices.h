#pragma once

// The render set-up of the benchmarks that draw through the render service: names, a layer window, the
// Direct3D 9 render system on it, the render, texture and material services, the render window over the
// whole window, and an orthographic camera over it drawing into "Window".

#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/LayerWindow.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <functional>

namespace BenchRender
{
// Fills the benchmark's `provider`, `stringize`, `window`, `system`, `render`, `textures` and `materials`
// and sets its `camera` (`viewport` read, `target`, `projection` and `view` written). `afterNames` runs
// right after the names are registered, before the window is made, for services of the benchmark's own.
// False at the first step that fails.
template <class World>
bool openLayerRenderServices(World& world, const wchar_t* className, int width, int height,
                             const std::function<void()>& afterNames = {})
{
    using namespace Ostrel;
    createServiceProvider(&world.provider);
    createStringizeService(&world.stringize);
    world.provider->registerService("StringizeService", world.stringize);
    world.stringize->setServiceProvider(world.provider);
    if (afterNames)
    {
        afterNames();
    }
    world.window = createLayerWindow(className, width, height);
    if (world.window == nullptr || !createDX9RenderSystem(&world.system))
    {
        return false;
    }
    world.system->setServiceProvider(world.provider);
    world.provider->registerService("RenderSystem", world.system);
    if (!world.system->initialize())
    {
        return false;
    }
    createRenderEngine(&world.render);
    world.provider->registerService("RenderService", world.render);
    world.render->setServiceProvider(world.provider);
    createRenderTextureManager(&world.textures);
    world.provider->registerService("RenderTextureManager", world.textures);
    world.textures->setServiceProvider(world.provider);
    createRenderMaterialManager(&world.materials);
    world.provider->registerService("RenderMaterialManager", world.materials);
    world.materials->setServiceProvider(world.provider);
    const Resolution resolution{uint32_t(width), uint32_t(height)};
    if (!world.render->initialize(32000, 48000) || !world.textures->initialize() ||
        !world.materials->initialize() ||
        !world.render->createRenderWindow(resolution, resolution, world.camera.viewport, 32, false, world.window,
                                          0, 0))
    {
        return false;
    }
    world.system->setViewport(world.camera.viewport);
    world.camera.target = Helper::stringizeString(world.provider, "Window");
    world.render->makeProjectionOrthogonal(world.camera.projection, world.camera.viewport, -1000.f, 1000.f);
    world.render->makeViewMatrixFromViewport(world.camera.view, world.camera.viewport);
    return true;
}

} // namespace BenchRender
