/*
 * Joins the application to a script module, the personality, and to the player: it builds and
 * takes down the player, the account service and the default arrow, and passes window, input and
 * account events on. Handlers from the module are entered in the game's event table by
 * loadPersonality, and later calls look them up there by event id. Input goes to the script first
 * and reaches the player only when the script did not consume it. The service provider has to be
 * set before initialize, which uses it unchecked, and run returns false unless an initialize
 * handler has been bound. Frame and input calls test the player for null, so before initialize or
 * after finalize they skip it.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/Game.h"

#include "Game/AccountManager.h"
#include "Game/Player.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Nodes/Arrow.h"
#include "Nodes/EventableCall.h"
#include "Resources/ResourcePak.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/Consts.h"
#include "Services/ParticleServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// Pairs an event id with the name of the module function that handles it; bindPersonalityHandlers_
// registers the table row by row, so a new personality event needs a row here as well as a place
// that raises it.
struct HandlerRow
{
    int32_t event;
    const char* name;
};

// The personality's handlers, bound in this order.
constexpr HandlerRow s_handlers[] = {
    {EVENT_FULLSCREEN, "onFullscreen"},
    {EVENT_FIXED_CONTENT_RESOLUTION, "onFixedContentResolution"},
    {EVENT_RENDER_VIEWPORT, "onRenderViewport"},
    {EVENT_KEY, "onHandleKeyEvent"},
    {EVENT_MOUSE_BUTTON, "onHandleMouseButtonEvent"},
    {EVENT_MOUSE_BUTTON_BEGIN, "onHandleMouseButtonEventBegin"},
    {EVENT_MOUSE_BUTTON_END, "onHandleMouseButtonEventEnd"},
    {EVENT_MOUSE_MOVE, "onHandleMouseMove"},
    {EVENT_APP_MOUSE_ENTER, "onAppMouseEnter"},
    {EVENT_APP_MOUSE_LEAVE, "onAppMouseLeave"},
    {EVENT_ON_TIMING_FACTOR, "onTimingFactor"},
    {EVENT_PREPARATION, "onPreparation"},
    {EVENT_INITIALIZE, "onInitialize"},
    {EVENT_INITIALIZE_RENDER_RESOURCES, "onInitializeRenderResources"},
    {EVENT_ACCOUNT_FINALIZE, "onAccountFinalize"},
    {EVENT_FINALIZE, "onFinalize"},
    {EVENT_DESTROY, "onDestroy"},
    {EVENT_FOCUS, "onFocus"},
    {EVENT_CREATE_ACCOUNT, "onCreateAccount"},
    {EVENT_DELETE_ACCOUNT, "onDeleteAccount"},
    {EVENT_SELECT_ACCOUNT, "onSelectAccount"},
    {EVENT_UNSELECT_ACCOUNT, "onUnselectAccount"},
    {EVENT_CURSOR_MODE, "onCursorMode"},
    {EVENT_USER, "onUserEvent"},
    {EVENT_CLOSE, "onCloseWindow"},
};

// A new script object of an engine value through its registered cast, or null with the script error
// printed and cleared.
template <class T> PyObject* wrapValue(const T& value)
{
    // A failed cast is turned into null here, so callers test a pointer and need no exception
    // handling of their own. A result that is not null is a reference the caller has to release.
    try
    {
        return Sapline::ptr(value);
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::check_error();
        return nullptr;
    }
}

// Takes the service out of the registry when it is the one registered under the key, so that nothing
// reaches it through the registry once it is destroyed.
void unregisterOwn(ServiceProviderInterface* provider, const char* key, ServiceInterface* service)
{
    // The comparison matters after a failed registration: if another service holds the key,
    // finalize still gets here with the game's own object, and the other entry has to stay.
    if (provider != nullptr && provider->getService(key) == service)
    {
        provider->unregisterService(key);
    }
}
} // namespace

// Looks the handler up in the game's table on each call, so the listener holds no script object of
// its own and follows a rebinding of the personality. Without a handler the account change passes
// silently.
void ApplicationAccountManagerListener::raise_(int32_t event, const std::wstring& accountID) const
{
    PyObject* handler = m_game->getEvent(event);
    if (handler == nullptr)
    {
        return;
    }
    // The parentheses in the format make a one-element argument tuple, and "u" builds the text
    // from a null-terminated wide string, which is why c_str() is passed.
    EventableCall(m_serviceProvider, event, handler).call("(u)", accountID.c_str());
}

void ApplicationAccountManagerListener::onCreateAccount(const std::wstring& accountID)
{
    raise_(EVENT_CREATE_ACCOUNT, accountID);
}

void ApplicationAccountManagerListener::onDeleteAccount(const std::wstring& accountID)
{
    raise_(EVENT_DELETE_ACCOUNT, accountID);
}

void ApplicationAccountManagerListener::onSelectAccount(const std::wstring& accountID)
{
    raise_(EVENT_SELECT_ACCOUNT, accountID);
}

void ApplicationAccountManagerListener::onUnselectAccount(const std::wstring& accountID)
{
    raise_(EVENT_UNSELECT_ACCOUNT, accountID);
}

// The packs are taken down here too, for a game that is destroyed without finalize. The events go
// before the module reference, so the table is emptied while the module that supplied the handlers
// is still held.
Game::~Game()
{
    destroyPaks_();
    removeAllEvents();
    if (m_personality != nullptr)
    {
        Sapline::decref(m_personality);
        m_personality = nullptr;
    }
}

void Game::raise_(int32_t event)
{
    EventableCall(m_serviceProvider, event, getEvent(event)).call("()");
}

// Builds a one-argument call from the flag and does nothing when the personality has no handler
// for the event. Focus, fullscreen, fixed resolution and cursor mode all go through here.
void Game::raiseFlag_(int32_t event, bool flag)
{
    PyObject* handler = getEvent(event);
    if (handler == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, event, handler).call("(O)", Sapline::get_bool(flag));
}

// Imports the module, binds its handlers and then asks the preparation handler whether to go on. A
// missing script service or a failed import gives false and leaves the earlier binding alone; a
// module without a preparation handler counts as prepared.
bool Game::loadPersonality(const const_string& module)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Game::loadPersonality no ScriptService for '%s'", module.c_str());
        return false;
    }
    // The globals are added before the import because the module's top-level code runs during it
    // and may already read them.
    script->addGlobalModule("_DEVELOPMENT", Sapline::get_bool(m_developmentMode));
    script->addGlobalModule("_MASTER_RELEASE", Sapline::get_bool(true));
    PyObject* personality = script->importModule(module);
    if (personality == nullptr)
    {
        return false;
    }
    bindPersonalityHandlers_(personality);
    LOGGER_WARNING(m_serviceProvider)("Preparation debug(%d)", 0);
    PyObject* handler = getEvent(EVENT_PREPARATION);
    if (handler == nullptr)
    {
        return true;
    }
    // Starts as false, so preparation has to be confirmed by the handler's answer, unlike run and
    // onClose, which start from true.
    bool prepared = false;
    EventableCallReturn<bool>(m_serviceProvider, EVENT_PREPARATION, handler)
        .call(prepared, false, "(O)", Sapline::get_bool(false));
    return prepared;
}

void Game::bindPersonalityHandlers_(PyObject* module)
{
    // The new reference is taken before the old one is dropped. If the same module is bound again
    // and the game held its last reference, the reverse order would free it before it was stored.
    Sapline::incref(module);
    if (m_personality != nullptr)
    {
        Sapline::decref(m_personality);
    }
    m_personality = module;
    for (const HandlerRow& row : s_handlers)
    {
        registerEvent(row.event, row.name, module);
    }
}

// Builds the player, then the account service with its listener, then the default arrow, and last
// initializes the player with that arrow. An early false leaves whatever was already made in the
// members, where finalize tests each for null before taking it down.
bool Game::initialize(const TMapParams& params)
{
    m_params = params;

    if (!createPlayer(&m_player))
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed create player");
        return false;
    }
    m_player->setServiceProvider(m_serviceProvider);
    if (!m_serviceProvider->registerService("PlayerService", m_player))
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed register player");
        return false;
    }

    if (!createAccountManager(&m_accountService))
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed create account service");
        return false;
    }
    m_accountService->setServiceProvider(m_serviceProvider);
    m_serviceProvider->registerService("AccountService", m_accountService);
    m_accountListener = new ApplicationAccountManagerListener(m_serviceProvider, this);

    Consts* consts = getService<Consts>(m_serviceProvider);
    if (consts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize no Consts");
        return false;
    }
    // The listener is handed over before the accounts are loaded, so account changes reported
    // during loading can already reach the personality. The service is given a bare pointer, so
    // the listener has to outlive its use there.
    m_accountService->initialize(Helper::stringizeString(m_serviceProvider, "accounts.ini"), m_accountListener);
    // A failed load is only logged; initialization goes on with the account service in place.
    if (!m_accountService->loadAccounts())
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed load accounts");
    }

    PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
    Factorable* made =
        prototypes != nullptr ? prototypes->generatePrototype(consts->c_Arrow, consts->c_Default) : nullptr;
    // A dynamic_cast of null gives null, so the one test below covers a missing prototype service,
    // a prototype that was not generated and an object of another type.
    Arrow* arrow = dynamic_cast<Arrow*>(made);
    if (arrow == nullptr)
    {
        // Something that is not an arrow is as good as nothing.
        if (made != nullptr)
        {
            made->destroy();
        }
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed create defaultArrow 'Default'");
        return false;
    }
    arrow->setName(consts->c_Default);
    m_defaultArrow = arrow;

    ApplicationInterface* application = getService<ApplicationInterface>(m_serviceProvider);
    // The null test comes first, so the resolutions are read only when there is an application
    // service to give them.
    if (application == nullptr ||
        !m_player->init(arrow, application->getContentResolution(), application->getCurrentResolution()))
    {
        LOGGER_ERROR(m_serviceProvider)("Game::initialize failed initialize player");
        return false;
    }
    return true;
}

// Hands the personality the parameters, the platform name and the master flag, and returns its
// answer. Master is the opposite of development mode: with m_developmentMode true the handler
// receives False. Without a handler the result is false, so a personality must supply one for the
// game to start.
bool Game::run(const std::string& params)
{
    const bool master = !m_developmentMode;
    LOGGER_WARNING(m_serviceProvider)
    ("Initialize params '%s' platform = '%s' master = '%d'", params.c_str(), m_platformName.c_str(),
     master ? 1 : 0);
    PyObject* handler = getEvent(EVENT_INITIALIZE);
    if (handler == nullptr)
    {
        return false;
    }
    bool initialized = true;
    EventableCallReturn<bool>(m_serviceProvider, EVENT_INITIALIZE, handler)
        .call(initialized, true, "(ssO)", params.c_str(), m_platformName.c_str(), Sapline::get_bool(master));
    return initialized;
}

// Takes things down in an order that keeps each one alive for its users: the account-finalize
// handler runs before the account service is finalized, and the finalize handler runs while the
// player and the service objects still exist.
void Game::finalize()
{
    raise_(EVENT_ACCOUNT_FINALIZE);
    if (m_accountService != nullptr)
    {
        m_accountService->finalize();
    }
    raise_(EVENT_FINALIZE);
    if (m_accountService != nullptr)
    {
        // The registry entry is removed before the object is destroyed, so a lookup made during
        // the destruction no longer finds it.
        unregisterOwn(m_serviceProvider, "AccountService", m_accountService);
        destroyAccountManager(m_accountService);
        m_accountService = nullptr;
    }
    // Deleted only after the account manager, which was given this pointer in initialize and could
    // still call it until then.
    delete m_accountListener;
    m_accountListener = nullptr;
    if (m_player != nullptr)
    {
        m_player->finalize();
        unregisterOwn(m_serviceProvider, "PlayerService", m_player);
        destroyPlayer(m_player);
        m_player = nullptr;
    }
    // The arrow goes after the player that was initialized with it. The weak reference may already
    // be empty, in which case there is nothing left to destroy.
    if (Arrow* arrow = getDefaultArrow())
    {
        // Cleared before destroy(), so getDefaultArrow() gives null to code that runs during the
        // destruction.
        m_defaultArrow = nullptr;
        arrow->destroy();
    }
    destroyPaks_();
    // Raised last: the player, the account service, the default arrow and the packs are gone by
    // now, so this handler must not count on them.
    raise_(EVENT_DESTROY);
}

// Particles are updated before the player, and their service is optional. The result is the
// player's own answer, or false when there is no player.
bool Game::update()
{
    if (ParticleServiceInterface* particles = getService<ParticleServiceInterface>(m_serviceProvider))
    {
        particles->update();
    }
    return m_player != nullptr && m_player->update();
}

void Game::tick(float timing)
{
    if (m_player != nullptr)
    {
        // Only the time given to the player is scaled: a timing of 16 with a factor of 0.5 arrives
        // as 8, and a factor of 0 passes 0, though the player is still called.
        m_player->tick(timing * m_timingFactor);
    }
}

void Game::render()
{
    if (m_player != nullptr)
    {
        m_player->render();
    }
}

Arrow* Game::getDefaultArrow() const
{
    // The static_cast relies on initialize storing only an object that passed its dynamic_cast to
    // Arrow; anything else put into m_defaultArrow would break it.
    return static_cast<Arrow*>(m_defaultArrow.get());
}

PlayerServiceInterface* Game::getPlayer() const
{
    return m_player;
}

// The game keeps no cursor state; the mode takes effect only through what the personality's
// handler does with it.
void Game::setCursorMode(bool mode)
{
    raiseFlag_(EVENT_CURSOR_MODE, mode);
}

void Game::setTimingFactor(float factor)
{
    // A negative, NaN or infinite factor would run every schedule and timing backwards or past its end.
    if (!std::isfinite(factor) || factor < 0.f)
    {
        LOGGER_ERROR(m_serviceProvider)("Game::setTimingFactor invalid factor %f", static_cast<double>(factor));
        return;
    }
    // Stored before the handler is called, so a script that reads the factor back from inside the
    // handler gets the new value.
    m_timingFactor = factor;
    PyObject* handler = getEvent(EVENT_ON_TIMING_FACTOR);
    if (handler == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, EVENT_ON_TIMING_FACTOR, handler).call("(f)", static_cast<double>(factor));
}

// The player prepares its resources first, so the handler runs when the player's part is done. The
// finalizing counterpart raises no event.
void Game::initializeRenderResources()
{
    if (m_player != nullptr)
    {
        m_player->initializeRenderResources();
    }
    raise_(EVENT_INITIALIZE_RENDER_RESOURCES);
}

void Game::finalizeRenderResources()
{
    if (m_player != nullptr)
    {
        m_player->finalizeRenderResources();
    }
}

// On leaving and entering the script is told before the player; focus and resolution changes go
// the other way round.
void Game::onAppMouseLeave()
{
    raise_(EVENT_APP_MOUSE_LEAVE);
    if (m_player != nullptr)
    {
        m_player->onAppMouseLeave();
    }
}

void Game::onAppMouseEnter(const gx::vec2f& point)
{
    if (PyObject* handler = getEvent(EVENT_APP_MOUSE_ENTER))
    {
        PyObject* position = wrapValue(point);
        if (position == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("Game::onAppMouseEnter failed wrap point");
        }
        else
        {
            EventableCall(m_serviceProvider, EVENT_APP_MOUSE_ENTER, handler).call("(O)", position);
            // The "O" unit takes its own reference while the argument tuple is built, so the one
            // from wrapValue is still held here and has to be released.
            Sapline::decref(position);
        }
    }
    if (m_player != nullptr)
    {
        m_player->onAppMouseEnter(point);
    }
}

// The player changes first, so the handler finds it already in the new focus state. The fullscreen
// and fixed-resolution events keep the same order, and they pass the script only the flag, not the
// resolution.
void Game::onFocus(bool focus)
{
    if (m_player != nullptr)
    {
        m_player->onFocus(focus);
    }
    raiseFlag_(EVENT_FOCUS, focus);
}

void Game::onFullscreen(const Resolution& resolution, bool fullscreen)
{
    if (m_player != nullptr)
    {
        m_player->onFullscreen(resolution, fullscreen);
    }
    raiseFlag_(EVENT_FULLSCREEN, fullscreen);
}

void Game::onFixedContentResolution(const Resolution& resolution, bool fixed)
{
    if (m_player != nullptr)
    {
        m_player->onFixedContentResolution(resolution, fixed);
    }
    raiseFlag_(EVENT_FIXED_CONTENT_RESOLUTION, fixed);
}

// The handler receives the viewport first and the content resolution second. If either cannot be
// wrapped, the call is skipped, so the script is not handed half of the arguments.
void Game::onRenderViewport(const Viewport& viewport, const Resolution& contentResolution)
{
    PyObject* handler = getEvent(EVENT_RENDER_VIEWPORT);
    if (handler == nullptr)
    {
        return;
    }
    PyObject* resolution = wrapValue(contentResolution);
    PyObject* area = wrapValue(viewport);
    if (resolution == nullptr || area == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Game::onRenderViewport failed wrap viewport");
    }
    else
    {
        EventableCall(m_serviceProvider, EVENT_RENDER_VIEWPORT, handler).call("(OO)", area, resolution);
    }
    Sapline::decref(resolution);
    Sapline::decref(area);
}

// Tells the caller whether the window may close. With no handler it may; a handler can keep it
// open by answering False.
bool Game::onClose()
{
    PyObject* handler = getEvent(EVENT_CLOSE);
    if (handler == nullptr)
    {
        return true;
    }
    bool close = true;
    EventableCallReturn<bool>(m_serviceProvider, EVENT_CLOSE, handler).call(close, true, "()");
    return close;
}

void Game::onUserEvent(const const_string& event, const TMapParams& params)
{
    PyObject* handler = getEvent(EVENT_USER);
    if (handler == nullptr)
    {
        return;
    }
    PyObject* name = wrapValue(event);
    PyObject* values = wrapValue(params);
    if (name == nullptr || values == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Game::onUserEvent failed wrap event '%s'", event.c_str());
    }
    else
    {
        EventableCall(m_serviceProvider, EVENT_USER, handler).call("(OO)", name, values);
    }
    Sapline::decref(name);
    Sapline::decref(values);
}

// Shared by the key and mouse button events, whose arguments all fit two unsigned numbers and a
// flag; the format has to match exactly that. No handler means not consumed, so the event goes on
// to the player.
bool Game::askInput_(int32_t event, const char* format, unsigned int first, unsigned int second, bool flag)
{
    PyObject* handler = getEvent(event);
    if (handler == nullptr)
    {
        return false;
    }
    bool handled = false;
    EventableCallReturn<bool>(m_serviceProvider, event, handler)
        .call(handled, false, format, first, second, Sapline::get_bool(flag));
    return handled;
}

// The script receives the key, the character and the pressed flag but not the point; the player
// gets all four. A True from the script ends the handling here, and the player does not see the
// key.
bool Game::handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character, bool isDown)
{
    if (askInput_(EVENT_KEY, "(IIO)", key, character, isDown))
    {
        return true;
    }
    return m_player != nullptr && m_player->handleKeyEvent(point, key, character, isDown);
}

bool Game::handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                  bool isDown)
{
    if (askInput_(EVENT_MOUSE_BUTTON, "(IIO)", touchId, button, isDown))
    {
        return true;
    }
    return m_player != nullptr && m_player->handleMouseButtonEvent(touchId, point, button, isDown);
}

bool Game::handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                       bool isDown)
{
    if (askInput_(EVENT_MOUSE_BUTTON_BEGIN, "(IIO)", touchId, button, isDown))
    {
        return true;
    }
    return m_player != nullptr && m_player->handleMouseButtonEventBegin(touchId, point, button, isDown);
}

bool Game::handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                     bool isDown)
{
    if (askInput_(EVENT_MOUSE_BUTTON_END, "(IIO)", touchId, button, isDown))
    {
        return true;
    }
    return m_player != nullptr && m_player->handleMouseButtonEventEnd(touchId, point, button, isDown);
}

// Asks the script itself instead of through askInput_, because the two deltas and the signed wheel
// do not fit that method's arguments. The rule is the same: the player gets the move only if the
// script did not consume it.
bool Game::handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy, int wheel)
{
    if (PyObject* handler = getEvent(EVENT_MOUSE_MOVE))
    {
        bool handled = false;
        EventableCallReturn<bool>(m_serviceProvider, EVENT_MOUSE_MOVE, handler)
            .call(handled, false, "(Iffi)", touchId, static_cast<double>(dx), static_cast<double>(dy), wheel);
        if (handled)
        {
            return true;
        }
    }
    return m_player != nullptr && m_player->handleMouseMove(touchId, point, dx, dy, wheel);
}

// The caller owns the new game and gives it back through destroyGame. A null out pointer is
// refused before anything is allocated.
bool createGame(GameServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Game();
    return true;
}

void destroyGame(GameServiceInterface* game)
{
    // The cast back to Game makes the deletion run on the concrete type that createGame allocated,
    // so only objects from there may be passed; null is harmless to delete.
    delete static_cast<Game*>(game);
}
} // namespace Ostrel
