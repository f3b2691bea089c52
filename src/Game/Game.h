#pragma once

#include "Kernel/Core/ConstString.h"
#include "Nodes/Eventable.h"
#include "Nodes/NodeWeak.h"
#include "ScriptAPI/AccountServiceInterface.h"
#include "ScriptAPI/GameServiceInterface.h"

#include <string>
#include <vector>

namespace Ostrel
{
class Arrow;
class Game;
class Player;
class ResourcePak;

// Tells the game's personality of every change of accounts: each operation raises the handler of its name
// with the account id as a script text.
class ApplicationAccountManagerListener final : public AccountServiceListener
{
public:
    ApplicationAccountManagerListener(ServiceProviderInterface* provider, Game* game)
        : m_serviceProvider(provider), m_game(game)
    {
    }

    void onCreateAccount(const std::wstring& accountID) override;
    void onDeleteAccount(const std::wstring& accountID) override;
    void onSelectAccount(const std::wstring& accountID) override;
    void onUnselectAccount(const std::wstring& accountID) override;

private:
    void raise_(int32_t event, const std::wstring& accountID) const;

    ServiceProviderInterface* m_serviceProvider;
    Game* m_game;
};

// The game service, "GameService". The personality module's functions are the handlers of the game's own
// event table; they are bound once by `loadPersonality` and stay bound until the game is destroyed.
// The player, the account service and the default arrow live from `initialize` to `finalize`, the packs
// from `loadConfigPaks` to `finalize`. Main thread only.
class Game final : public GameServiceInterface, public Eventable
{
public:
    Game() = default;
    // Releases the personality module; raises no handler.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    bool initialize(const TMapParams& params) override;
    void finalize() override;

    void setBaseDir(const const_string& dir) override;
    void setDevelopmentMode(bool development) override { m_developmentMode = development; }
    void setPlatformName(const const_string& name) override;

    bool run(const std::string& params) override;
    bool update() override;
    void tick(float timing) override;
    void render() override;

    PlayerServiceInterface* getPlayer() const override;
    void setCursorMode(bool mode) override;

    float getTimingFactor() const override { return m_timingFactor; }
    void setTimingFactor(float factor) override;

    const std::wstring& getParam(const const_string& name) const override;
    bool hasParam(const const_string& name) const override;

    void setLanguagePack(const const_string& locale) override;
    const const_string& getLanguagePack() const override { return m_locale; }

    bool loadConfigPaks(const TVectorResourcePackDesc& resourcePacks,
                        const TVectorResourcePackDesc& languagePacks) override;
    bool applyConfigPaks() override;

    bool loadPersonality(const const_string& module) override;

    void initializeRenderResources() override;
    void finalizeRenderResources() override;

    void onAppMouseLeave() override;
    void onAppMouseEnter(const gx::vec2f& point) override;
    void onFocus(bool focus) override;
    void onFullscreen(const Resolution& resolution, bool fullscreen) override;
    void onFixedContentResolution(const Resolution& resolution, bool fixed) override;
    void onRenderViewport(const Viewport& viewport, const Resolution& contentResolution) override;
    bool onClose() override;
    void onUserEvent(const const_string& event, const TMapParams& params) override;
    void onTurnSound(bool) override {}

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

    bool isDevelopmentMode() const { return m_developmentMode; }
    const const_string& getBaseDir() const { return m_baseDir; }
    const const_string& getPlatformName() const { return m_platformName; }
    Arrow* getDefaultArrow() const;
    // The load list: every resource pack, then the language packs picked for the locale.
    const std::vector<ResourcePak*>& getPaks() const { return m_paks; }
    const std::vector<ResourcePak*>& getResourcePaks() const { return m_resourcePaks; }
    const std::vector<ResourcePak*>& getLanguagePaks() const { return m_languagePaks; }

private:
    void bindPersonalityHandlers_(PyObject* module);
    // Appends the language packs of the locale whose platform is empty or the platform; whether any was.
    bool selectLocalePaks_(const const_string& locale, const const_string& platform);
    void destroyPaks_();
    // Raises a handler that must answer None with no arguments.
    void raise_(int32_t event);
    // Raises a handler that must answer None with one truth value.
    void raiseFlag_(int32_t event, bool flag);
    // Asks an input handler with the format and its arguments; true when it consumed the event.
    bool askInput_(int32_t event, const char* format, unsigned int first, unsigned int second, bool flag);

    ServiceProviderInterface* m_serviceProvider = nullptr;
    Player* m_player = nullptr;
    ApplicationAccountManagerListener* m_accountListener = nullptr;
    AccountServiceInterface* m_accountService = nullptr;
    bool m_developmentMode = false;
    // Weak: a script may destroy it while it is the player's arrow.
    NodeWeak m_defaultArrow;
    float m_timingFactor = 1.f;
    const_string m_baseDir;
    const_string m_locale;
    const_string m_platformName;
    std::vector<ResourcePak*> m_paks;
    std::vector<ResourcePak*> m_resourcePaks;
    std::vector<ResourcePak*> m_languagePaks;
    TMapParams m_params;
    PyObject* m_personality = nullptr;
};

bool createGame(GameServiceInterface** out);
void destroyGame(GameServiceInterface* game);
} // namespace Ostrel
