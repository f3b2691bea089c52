#pragma once

// Test support: the scene player as the scene graph sees it, answering whatever a test hands it, and
// passing input on the way the player does.

#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/InputSystemHandler.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/PlayerServiceInterface.h"

namespace Ostrel::Tests
{
// Register it as "PlayerService"; every answer is what the test set, null and 0 at first. It holds the
// mouse picker and the global handle system a test hands it (without owning them), runs their part of the
// player's frame (`update`) and passes every input event first to the global handle system, whose answer
// is ignored, then to the picker, whose answer it gives (false without a picker). It switches no scenes
// (both requests answer false), has no managers and keeps no joins.
class TestPlayer final : public ServiceBase<PlayerServiceInterface>, public InputSystemHandler
{
public:
    bool setCurrentScene(const const_string&, bool, bool, PyObject*) override { return false; }
    bool removeCurrentScene(PyObject*) override { return false; }
    Scene* getCurrentScene() const override { return m_scene; }
    float getTime() const override { return m_time; }
    void setArrow(Arrow* arrow) override { m_arrow = arrow; }
    Arrow* getArrow() const override { return m_arrow; }
    void setRenderCamera(Camera2D* camera) override { m_renderCamera = camera; }
    Camera2D* getRenderCamera() const override { return m_renderCamera; }
    MousePickerSystemInterface* getMousePickerSystem() const override { return m_mousePickerSystem; }
    GlobalHandleSystemInterface* getGlobalHandleSystem() const override { return m_globalHandleSystem; }
    ScheduleManagerInterface* getScheduleManager() const override { return nullptr; }
    ScheduleManagerInterface* getScheduleManagerGlobal() const override { return nullptr; }
    TimingManagerInterface* getTimingManager() const override { return nullptr; }
    TimingManagerInterface* getTimingManagerGlobal() const override { return nullptr; }
    Join* addJoin(Node*, Node*, const gx::vec2f&) override { return nullptr; }
    void removeJoin(Join*) override {}
    bool isJoin(Node*, Node*) const override { return false; }
    void getJoins(Node*, std::vector<Node*>&) const override {}
    void toggleDebugText() override {}

    void setScene(Scene* scene) { m_scene = scene; }
    void setTime(float time) { m_time = time; }
    void setMousePickerSystem(MousePickerSystemInterface* system) { m_mousePickerSystem = system; }
    void setGlobalHandleSystem(GlobalHandleSystemInterface* system) { m_globalHandleSystem = system; }

    // The player's update after its scene switch: the picker empties its working list and picks at the
    // cursor, then the global handle system applies its additions and removals. The node updates that
    // follow in the tick push the traps again.
    void update(const gx::vec2f& cursor)
    {
        if (m_mousePickerSystem != nullptr)
        {
            m_mousePickerSystem->beginTrap();
            m_mousePickerSystem->update(cursor);
        }
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->update();
        }
    }

    bool handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                        bool isDown) override
    {
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->handleGlobalKeyEvent(point, key, character, isDown);
        }
        return m_mousePickerSystem != nullptr &&
               m_mousePickerSystem->handleKeyEvent(point, key, character, isDown);
    }
    bool handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                bool isDown) override
    {
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->handleGlobalMouseButtonEvent(touchId, point, button, isDown);
        }
        return m_mousePickerSystem != nullptr &&
               m_mousePickerSystem->handleMouseButtonEvent(touchId, point, button, isDown);
    }
    bool handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                     bool isDown) override
    {
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->handleGlobalMouseButtonEventBegin(touchId, point, button, isDown);
        }
        return m_mousePickerSystem != nullptr &&
               m_mousePickerSystem->handleMouseButtonEventBegin(touchId, point, button, isDown);
    }
    bool handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                   bool isDown) override
    {
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->handleGlobalMouseButtonEventEnd(touchId, point, button, isDown);
        }
        return m_mousePickerSystem != nullptr &&
               m_mousePickerSystem->handleMouseButtonEventEnd(touchId, point, button, isDown);
    }
    bool handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy, int wheel) override
    {
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->handleGlobalMouseMove(touchId, point, dx, dy, wheel);
        }
        return m_mousePickerSystem != nullptr &&
               m_mousePickerSystem->handleMouseMove(touchId, point, dx, dy, wheel);
    }

private:
    Scene* m_scene = nullptr;
    Arrow* m_arrow = nullptr;
    float m_time = 0.f;
    Camera2D* m_renderCamera = nullptr;
    MousePickerSystemInterface* m_mousePickerSystem = nullptr;
    GlobalHandleSystemInterface* m_globalHandleSystem = nullptr;
};
} // namespace Ostrel::Tests
