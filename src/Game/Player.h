#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Resolution.h"
#include "Nodes/InputSystemHandler.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/PlayerServiceInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel
{
class Factory;
class GlobalHandleSystem;
class MousePickerSystem;
class TextField;

// The scene player, registered as "PlayerService". It carries out the scene switches and removals that
// scripts ask for at its next update, updates the render camera, the arrow and the scene every tick and
// settles the node joins after them, renders the scene, the arrow and its statistics text, and passes
// input to the global handlers and then to the mouse picker. It owns the picker, the global handle
// system, the scene's and the global schedule and timing managers (from factories of its own), the render
// camera and the joins; the arrow belongs to the game.
class Player final : public ServiceBase<PlayerServiceInterface>, public InputSystemHandler
{
public:
    Player();
    // Gives back whatever `finalize` has not, then the manager factories.
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool setCurrentScene(const const_string& name, bool destroyOld, bool destroyAfterSwitch,
                         PyObject* cb) override;
    bool removeCurrentScene(PyObject* cb) override;
    Scene* getCurrentScene() const override;
    // The player's time is kept as a double; its callers get a float.
    float getTime() const override { return static_cast<float>(m_time); }
    void setArrow(Arrow* arrow) override;
    Arrow* getArrow() const override;
    void setRenderCamera(Camera2D* camera) override;
    Camera2D* getRenderCamera() const override;
    MousePickerSystemInterface* getMousePickerSystem() const override;
    GlobalHandleSystemInterface* getGlobalHandleSystem() const override;
    ScheduleManagerInterface* getScheduleManager() const override { return m_scheduleManager; }
    ScheduleManagerInterface* getScheduleManagerGlobal() const override { return m_scheduleManagerGlobal; }
    TimingManagerInterface* getTimingManager() const override { return m_timingManager; }
    TimingManagerInterface* getTimingManagerGlobal() const override { return m_timingManagerGlobal; }
    Join* addJoin(Node* left, Node* right, const gx::vec2f& offset) override;
    void removeJoin(Join* join) override;
    bool isJoin(Node* left, Node* right) const override;
    void getJoins(Node* node, std::vector<Node*>& out) const override;
    void toggleDebugText() override;

    // Global handlers first (their answers are ignored), then the picker's answer; false without one.
    bool handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                        bool isDown) override;
    bool handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                bool isDown) override;
    bool handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                     bool isDown) override;
    bool handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                   bool isDown) override;
    bool handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                         int wheel) override;

    // Makes the picker, the global handle system, the four managers and the render camera, and sets the
    // arrow. False without an arrow (what was made stays until `finalize`).
    bool init(Arrow* arrow, const Resolution& contentResolution, const Resolution& currentResolution);
    // Destroys the scene, the camera, the systems, the managers and the joins; drops the callbacks.
    void finalize();
    // The pending switch or removal, then the picking pass at the cursor and the global handlers' changes.
    // Always true.
    bool update();
    // The time step in milliseconds, already scaled by the game.
    void tick(float timing);
    void render();
    // The statistics text node (font "ConsoleFont").
    void initializeRenderResources();
    void finalizeRenderResources();

    void onAppMouseLeave();
    void onAppMouseEnter(const gx::vec2f& point);
    void onFocus(bool focus);
    void onFullscreen(const Resolution& resolution, bool fullscreen);
    void onFixedContentResolution(const Resolution& resolution, bool fixed);

    // The statistics text for the current mode (empty while it is off), as `render` shows it.
    std::string makeDebugText() const;
    uint32_t getDebugTextMode() const { return m_showDebugText; }
    TextField* getDebugTextField() const { return m_debugText; }

private:
    void updateChangeScene_();
    void updateRemoveScene_();
    void updateJoins_();
    // Frees the joins one of whose nodes has died.
    void removeDeadJoins_();
    void clearJoins_();
    void destroyManagers_();
    void setCurrentResolution_(const Resolution& resolution);

    std::vector<Join*> m_joins;
    // A handle that empties itself when a script destroys the current scene.
    NodeWeak m_scene;
    // Weak: a script may destroy the arrow, or the layer that holds it.
    NodeWeak m_arrow;
    // Weak: a script may destroy the camera, or a node it put the camera under.
    NodeWeak m_renderCamera;
    MousePickerSystem* m_mousePickerSystem = nullptr;
    GlobalHandleSystem* m_globalHandleSystem = nullptr;
    ScheduleManagerInterface* m_scheduleManager = nullptr;
    ScheduleManagerInterface* m_scheduleManagerGlobal = nullptr;
    Factory* m_scheduleManagerFactory = nullptr;
    TimingManagerInterface* m_timingManager = nullptr;
    TimingManagerInterface* m_timingManagerGlobal = nullptr;
    Factory* m_timingManagerFactory = nullptr;
    const_string m_switchSceneName;
    bool m_switchScene = false;
    bool m_destroyOldScene = false;
    bool m_destroyAfterSwitch = false;
    bool m_restartScene = false;
    bool m_removeScene = false;
    Resolution m_contentResolution;
    Resolution m_currentResolution;
    PyObject* m_changeSceneCb = nullptr;
    PyObject* m_removeSceneCb = nullptr;
    // Milliseconds; a float would lose whole milliseconds after a few hours.
    double m_time = 0.0;
    uint32_t m_fps = 0;
    // Milliseconds towards the next frame-rate sample.
    double m_fpsTime = 0.0;
    uint32_t m_showDebugText = 0;
    TextField* m_debugText = nullptr;
    // Counts the finalisations: a switch whose callback or scene handler finalised the player stops.
    uint32_t m_finalizeCount = 0;
};

bool createPlayer(Player** out);
void destroyPlayer(Player* player);
} // namespace Ostrel
