#pragma once

// Test support: the scene player as the scene graph sees it, answering whatever a test hands it.

#include "Nodes/PlayerServiceInterface.h"

namespace Ostrel::Tests
{
// Register it as "PlayerService"; every answer is what the test set, null and 0 at first.
class TestPlayer final : public ServiceBase<PlayerServiceInterface>
{
public:
    Scene* getCurrentScene() const override { return m_scene; }
    float getTime() const override { return m_time; }
    Camera2D* getRenderCamera() const override { return m_renderCamera; }
    MousePickerSystemInterface* getMousePickerSystem() const override { return m_mousePickerSystem; }
    GlobalHandleSystemInterface* getGlobalHandleSystem() const override { return m_globalHandleSystem; }

    void setScene(Scene* scene) { m_scene = scene; }
    void setTime(float time) { m_time = time; }
    void setRenderCamera(Camera2D* camera) { m_renderCamera = camera; }
    void setMousePickerSystem(MousePickerSystemInterface* system) { m_mousePickerSystem = system; }
    void setGlobalHandleSystem(GlobalHandleSystemInterface* system) { m_globalHandleSystem = system; }

private:
    Scene* m_scene = nullptr;
    float m_time = 0.f;
    Camera2D* m_renderCamera = nullptr;
    MousePickerSystemInterface* m_mousePickerSystem = nullptr;
    GlobalHandleSystemInterface* m_globalHandleSystem = nullptr;
};
} // namespace Ostrel::Tests
