/*
 * Answers the player interface with fixed values. The two pointers given to the constructor come
 * back from their getters; the other getters return null or zero, the scene calls report false and
 * the setters drop their argument. No call changes the object after construction, so an arrow or
 * camera that was set still reads back as null.
 */
#pragma once

// The player as the scene graph and the script functions see it in benchmarks: the mouse picker and the
// scene timing manager a benchmark hands it (not owned), nothing else.

#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/PlayerServiceInterface.h"

namespace Ostrel::Bench
{
class BenchPlayer final : public ServiceBase<PlayerServiceInterface>
{
public:
    // Both pointers may be left null, and the getters then return null. They are kept as given, so
    // they must outlive their use through this player.
    explicit BenchPlayer(MousePickerSystemInterface* picker = nullptr,
                         TimingManagerInterface* timings = nullptr)
        : m_picker(picker), m_timings(timings)
    {
    }
    // The scene is refused and the Python object is neither called nor has its reference count
    // touched.
    bool setCurrentScene(const const_string&, bool, bool, PyObject*) override { return false; }
    bool removeCurrentScene(PyObject*) override { return false; }
    Scene* getCurrentScene() const override { return nullptr; }
    float getTime() const override { return 0.f; }
    void setArrow(Arrow*) override {}
    Arrow* getArrow() const override { return nullptr; }
    void setRenderCamera(Camera2D*) override {}
    Camera2D* getRenderCamera() const override { return nullptr; }
    MousePickerSystemInterface* getMousePickerSystem() const override { return m_picker; }
    GlobalHandleSystemInterface* getGlobalHandleSystem() const override { return nullptr; }
    ScheduleManagerInterface* getScheduleManager() const override { return nullptr; }
    ScheduleManagerInterface* getScheduleManagerGlobal() const override { return nullptr; }
    TimingManagerInterface* getTimingManager() const override { return m_timings; }
    // Null even when `timings` was given: only the scene's own manager is available.
    TimingManagerInterface* getTimingManagerGlobal() const override { return nullptr; }
    Join* addJoin(Node*, Node*, const gx::vec2f&) override { return nullptr; }
    void removeJoin(Join*) override {}
    bool isJoin(Node*, Node*) const override { return false; }
    // Leaves the vector as it came, so earlier entries stay in it.
    void getJoins(Node*, std::vector<Node*>&) const override {}
    void toggleDebugText() override {}

private:
    MousePickerSystemInterface* m_picker;
    TimingManagerInterface* m_timings;
};
} // namespace Ostrel::Bench
