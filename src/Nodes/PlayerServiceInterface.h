#pragma once

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
class Camera2D;
class GlobalHandleSystemInterface;
class MousePickerSystemInterface;
class Scene;

// What the scene graph asks of the scene player, registered as "PlayerService": the scene it shows,
// its running time and the systems it owns. Every pointer may be null.
class PlayerServiceInterface : public ServiceInterface
{
public:
    virtual Scene* getCurrentScene() const = 0;
    // The sum of the time steps of every tick so far, in milliseconds.
    virtual float getTime() const = 0;
    virtual Camera2D* getRenderCamera() const = 0;
    virtual MousePickerSystemInterface* getMousePickerSystem() const = 0;
    virtual GlobalHandleSystemInterface* getGlobalHandleSystem() const = 0;

protected:
    ~PlayerServiceInterface() = default;
};

OSTREL_SERVICE_KEY(PlayerServiceInterface, "PlayerService");
} // namespace Ostrel
