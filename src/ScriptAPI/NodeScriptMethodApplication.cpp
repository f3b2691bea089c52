// The module functions over the application window, its resolutions and viewports, and the game's
// parameters and timing factor.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Kernel/Core/Utils.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/GameServiceInterface.h"

namespace Ostrel
{
// The lookup through need writes the error line itself when the service is missing, so this method
// and the other forwarders here only test for null and then do nothing. The string passed has to
// be the script-side function name, because that line begins with it.
void NodeScriptMethod::s_quitApplication()
{
    if (ApplicationInterface* application = need<ApplicationInterface>("quitApplication"))
    {
        application->quit();
    }
}

void NodeScriptMethod::s_minimizeWindow()
{
    if (ApplicationInterface* application = need<ApplicationInterface>("minimizeWindow"))
    {
        application->minimizeWindow();
    }
}

void NodeScriptMethod::s_setFullscreenMode(bool fullscreen)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setFullscreenMode"))
    {
        application->setFullscreenMode(fullscreen);
    }
}

bool NodeScriptMethod::s_getFullscreenMode()
{
    ApplicationInterface* application = need<ApplicationInterface>("getFullscreenMode");
    // The null test comes first, so a missing service reads as false. A script can't tell that
    // from windowed mode except by the logged line.
    return application != nullptr && application->getFullscreenMode();
}

void NodeScriptMethod::s_setFixedContentResolution(bool fixed)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setFixedContentResolution"))
    {
        application->setFixedContentResolution(fixed);
    }
}

bool NodeScriptMethod::s_getFixedContentResolution()
{
    ApplicationInterface* application = need<ApplicationInterface>("getFixedContentResolution");
    return application != nullptr && application->getFixedContentResolution();
}

Resolution NodeScriptMethod::s_getCurrentResolution()
{
    ApplicationInterface* application = need<ApplicationInterface>("getCurrentResolution");
    // Without the service the script still gets a Resolution object, a default-constructed one,
    // and not None.
    return application != nullptr ? application->getCurrentResolution() : Resolution();
}

Resolution NodeScriptMethod::s_getContentResolution()
{
    ApplicationInterface* application = need<ApplicationInterface>("getContentResolution");
    return application != nullptr ? application->getContentResolution() : Resolution();
}

Viewport NodeScriptMethod::s_getGameViewport()
{
    // Constructed before the lookup, so that a missing service answers this default viewport.
    Viewport viewport;
    if (ApplicationInterface* application = need<ApplicationInterface>("getGameViewport"))
    {
        // The application fills both the aspect and the viewport. Only the viewport is answered
        // and the aspect is dropped.
        float aspect = 0.f;
        application->getGameViewport(aspect, viewport);
    }
    return viewport;
}

void NodeScriptMethod::s_enableTextureFiltering(bool)
{
    // Textures are always filtered.
}

bool NodeScriptMethod::s_isTextureFilteringEnabled()
{
    // The answer doesn't depend on s_enableTextureFiltering: after a call with False it is still
    // true.
    return true;
}

bool NodeScriptMethod::s_hasGameParam(const const_string& name)
{
    GameServiceInterface* game = need<GameServiceInterface>("hasGameParam");
    return game != nullptr && game->hasParam(name);
}

const std::wstring* NodeScriptMethod::gameParam(const char* function, const const_string& name) const
{
    // Asked first, so that the game's line for a missing parameter is never written.
    GameServiceInterface* game = need<GameServiceInterface>(function);
    if (game == nullptr || !game->hasParam(name))
    {
        return nullptr;
    }
    // This points at the text the game service holds, not at a copy. The readers below convert it
    // at once and don't keep the pointer, which new callers should do too.
    return &game->getParam(name);
}

PyObject* NodeScriptMethod::s_getGameParam(const const_string& name)
{
    const std::wstring* text = gameParam("getGameParam", name);
    // Null means only that the service or the parameter is missing. A parameter whose text is
    // empty still answers a string, not None.
    return text != nullptr ? Sapline::ptr(*text) : Sapline::ret_none();
}

PyObject* NodeScriptMethod::s_getGameParamInt(const const_string& name)
{
    const std::wstring* text = gameParam("getGameParamInt", name);
    int32_t value = 0;
    // The null test must stay on the left, since the right side dereferences the text. The value
    // is used only after a successful conversion, so its initial 0 never reaches a script as an
    // answer.
    if (text == nullptr || !Utils::wstringToInt(*text, value))
    {
        return Sapline::ret_none();
    }
    return Sapline::ptr(value);
}

PyObject* NodeScriptMethod::s_getGameParamFloat(const const_string& name)
{
    const std::wstring* text = gameParam("getGameParamFloat", name);
    float value = 0.f;
    // A text that does not convert gives None, which keeps it apart from a parameter that really
    // holds 0.
    if (text == nullptr || !Utils::wstringToFloat(*text, value))
    {
        return Sapline::ret_none();
    }
    return Sapline::ptr(value);
}

PyObject* NodeScriptMethod::s_getGameParamBool(const const_string& name)
{
    const std::wstring* text = gameParam("getGameParamBool", name);
    int32_t value = 0;
    // The flag is read as an integer: 0 gives False, and 1 or 5 gives True. A text that
    // wstringToInt refuses gives None rather than False.
    if (text == nullptr || !Utils::wstringToInt(*text, value))
    {
        return Sapline::ret_none();
    }
    return Sapline::ret_bool(value != 0);
}

float NodeScriptMethod::s_getTimingFactor()
{
    GameServiceInterface* game = need<GameServiceInterface>("getTimingFactor");
    // The fallback is 0, not a neutral 1, so a script that multiplies by the factor gets 0 when
    // the game service is missing.
    return game != nullptr ? game->getTimingFactor() : 0.f;
}

void NodeScriptMethod::s_setTimingFactor(float factor)
{
    if (GameServiceInterface* game = need<GameServiceInterface>("setTimingFactor"))
    {
        game->setTimingFactor(factor);
    }
}
} // namespace Ostrel
