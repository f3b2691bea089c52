#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Math.h"

#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
using Tolvex::const_string;

class Arrow;
class Camera2D;
class GlobalHandleSystemInterface;
class Join;
class MousePickerSystemInterface;
class Node;
class Scene;
class ScheduleManagerInterface;
class TimingManagerInterface;

// The scene player, registered as "PlayerService": the scene it shows, the arrow, the camera it draws
// through, its running time, the systems and managers it owns and the node joins it settles. Scene
// switches and removals are only recorded here; the player carries them out at its next update. Every
// pointer it answers may be null.
class PlayerServiceInterface : public ServiceInterface
{
public:
    // Records a switch to a new scene of the prototype `name` (the current scene's own name makes a
    // fresh one). False, changing nothing, while a switch is pending. A pending removal is cancelled.
    // The callback (null or None for none) hears (None, False) once the old scene is gone, then
    // (scene, False) and (scene, True) around the new scene's activation.
    virtual bool setCurrentScene(const const_string& name, bool destroyOld, bool destroyAfterSwitch,
                                 PyObject* cb) = 0;
    // Records the removal of the current scene; false while one is pending. A pending switch is
    // cancelled. The callback hears () once it is done, also when there was no scene.
    virtual bool removeCurrentScene(PyObject* cb) = 0;
    virtual Scene* getCurrentScene() const = 0;
    // The sum of the time steps of every tick so far, in milliseconds.
    virtual float getTime() const = 0;
    // The old arrow is disabled; the new one is enabled when a scene is shown and handed to the picker.
    virtual void setArrow(Arrow* arrow) = 0;
    virtual Arrow* getArrow() const = 0;
    virtual void setRenderCamera(Camera2D* camera) = 0;
    virtual Camera2D* getRenderCamera() const = 0;
    virtual MousePickerSystemInterface* getMousePickerSystem() const = 0;
    virtual GlobalHandleSystemInterface* getGlobalHandleSystem() const = 0;
    // The scene's managers lose their entries at every scene change, the global ones keep them.
    virtual ScheduleManagerInterface* getScheduleManager() const = 0;
    virtual ScheduleManagerInterface* getScheduleManagerGlobal() const = 0;
    virtual TimingManagerInterface* getTimingManager() const = 0;
    virtual TimingManagerInterface* getTimingManagerGlobal() const = 0;
    // A join of the two nodes at the offset (right minus left), the right node moved into place at once.
    // The player owns it until removeJoin or the next scene change.
    virtual Join* addJoin(Node* left, Node* right, const gx::vec2f& offset) = 0;
    // Frees the join; a join the player does not hold is left alone.
    virtual void removeJoin(Join* join) = 0;
    // A live join made as (left, right); the test is not symmetric.
    virtual bool isJoin(Node* left, Node* right) const = 0;
    // The other node of every live join of the node, in the order the joins were made.
    virtual void getJoins(Node* node, std::vector<Node*>& out) const = 0;
    // Cycles the statistics text: off, statistics and node factories, statistics and script classes.
    virtual void toggleDebugText() = 0;

protected:
    ~PlayerServiceInterface() = default;
};

OSTREL_SERVICE_KEY(PlayerServiceInterface, "PlayerService");
} // namespace Ostrel
