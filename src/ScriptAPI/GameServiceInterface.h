#pragma once

#include "Kernel/Config/ResourcePackDesc.h"
#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Nodes/InputSystemHandler.h"

#include <string>

namespace Ostrel
{
using Tolvex::const_string;

class PlayerServiceInterface;

// The game service, registered as "GameService": it stands between the engine and the game's personality
// module, owns the scene player, the account service, the default arrow and the game's packs, and keeps
// the game parameters, the timing factor, the locale and the platform tag. The application creates it,
// configures it, feeds it every frame and every window and input event, and destroys it; script functions
// read and change its timing factor, parameters and locale. The input operations answer whether the event
// was consumed: the personality's handler first, then the scene player.
class GameServiceInterface : public ServiceInterface, public InputSystemHandler
{
public:
    // Makes the player, the account service and the default arrow, and initialises the player.
    virtual bool initialize(const TMapParams& params) = 0;
    // Account and finalise handlers, the account service, the player, the arrow, the packs, then
    // "onDestroy".
    virtual void finalize() = 0;

    virtual void setBaseDir(const const_string& dir) = 0;
    virtual void setDevelopmentMode(bool development) = 0;
    virtual void setPlatformName(const const_string& name) = 0;

    // Asks the personality's "onInitialize"; false ends start-up.
    virtual bool run(const std::string& params) = 0;
    virtual bool update() = 0;
    // The time step in milliseconds, scaled by the timing factor before it reaches the player.
    virtual void tick(float timing) = 0;
    virtual void render() = 0;

    // Null outside `initialize` .. `finalize`.
    virtual PlayerServiceInterface* getPlayer() const = 0;
    virtual void setCursorMode(bool mode) = 0;

    virtual float getTimingFactor() const = 0;
    // Refuses a negative or NaN factor with a log line and keeps the old one.
    virtual void setTimingFactor(float factor) = 0;

    // The parameter's value; the empty text, with a log line, for a name that is not a parameter.
    virtual const std::wstring& getParam(const const_string& name) const = 0;
    virtual bool hasParam(const const_string& name) const = 0;

    virtual void setLanguagePack(const const_string& locale) = 0;
    virtual const const_string& getLanguagePack() const = 0;

    // Makes the packs of the descriptors without the Dev flag, picks the language packs of the locale and
    // platform, and loads the packs to pre-load; `applyConfigPaks` then loads their resources and texts.
    virtual bool loadConfigPaks(const TVectorResourcePackDesc& resourcePacks,
                                const TVectorResourcePackDesc& languagePacks) = 0;
    virtual bool applyConfigPaks() = 0;

    // Imports the personality module, binds its handlers and asks its "onPreparation".
    virtual bool loadPersonality(const const_string& module) = 0;

    virtual void initializeRenderResources() = 0;
    virtual void finalizeRenderResources() = 0;

    virtual void onAppMouseLeave() = 0;
    virtual void onAppMouseEnter(const gx::vec2f& point) = 0;
    virtual void onFocus(bool focus) = 0;
    virtual void onFullscreen(const Resolution& resolution, bool fullscreen) = 0;
    virtual void onFixedContentResolution(const Resolution& resolution, bool fixed) = 0;
    virtual void onRenderViewport(const Viewport& viewport, const Resolution& contentResolution) = 0;
    // Whether the application may quit.
    virtual bool onClose() = 0;
    virtual void onUserEvent(const const_string& event, const TMapParams& params) = 0;
    virtual void onTurnSound(bool on) = 0;

protected:
    ~GameServiceInterface() = default;
};

OSTREL_SERVICE_KEY(GameServiceInterface, "GameService");
} // namespace Ostrel
