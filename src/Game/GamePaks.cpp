/*
 * Turns the game's pack descriptions into mounted resource paks and answers lookups of game
 * parameters. Base folder, platform and locale must be set before loadConfigPaks, which reads all
 * three while making and choosing packs. The two owning lists hold each pack made, while m_paks is
 * the working order: resource packs in front, chosen language packs behind. Loading and applying
 * are separate walks over m_paks, and destroyPaks_ ends the life of them all.
 */
#include "Game/Game.h"

#include "Kernel/Core/Utils.h"
#include "Kernel/Files/FilePath.h"
#include "Kernel/Log/Logger.h"
#include "Resources/ResourcePak.h"
#include "Services/Consts.h"

namespace Ostrel
{
void Game::setBaseDir(const const_string& dir)
{
    m_baseDir = dir;
}

void Game::setPlatformName(const const_string& name)
{
    m_platformName = name;
}

void Game::setLanguagePack(const const_string& locale)
{
    m_locale = locale;
}

// Gives a reference to the stored value, not a copy. An unknown name is logged and yields the
// shared empty string, so use hasParam to tell a missing parameter from an empty one.
const std::wstring& Game::getParam(const const_string& name) const
{
    auto found = m_params.find(name);
    if (found == m_params.end())
    {
        LOGGER_ERROR(m_serviceProvider)("Game::getParam not found param '%s'", name.c_str());
        return Utils::emptyWString();
    }
    return found->second;
}

bool Game::hasParam(const const_string& name) const
{
    return m_params.find(name) != m_params.end();
}

bool Game::loadConfigPaks(const TVectorResourcePackDesc& resourcePacks,
                          const TVectorResourcePackDesc& languagePacks)
{
    // A pack's path comes from the game's settings and resolves against the game's folder: an absolute
    // path, a ".." segment or a zero byte would mount a folder outside it. Such a list is refused whole,
    // before any pack is made or mounted.
    for (const TVectorResourcePackDesc* descs : {&resourcePacks, &languagePacks})
    {
        for (const ResourcePackDesc& desc : *descs)
        {
            if (!desc.dev && !FilePath::isInsideGroup(desc.path))
            {
                LOGGER_ERROR(m_serviceProvider)
                ("Game::loadConfigPaks refused pak '%s' path '%s' outside the game's folder", desc.name.c_str(),
                 desc.path.c_str());
                return false;
            }
        }
    }

    auto make = [this](const TVectorResourcePackDesc& descs, std::vector<ResourcePak*>& into)
    {
        for (const ResourcePackDesc& desc : descs)
        {
            // Packs of the development tools are never mounted by the game.
            if (desc.dev)
            {
                continue;
            }
            into.push_back(new ResourcePak(m_serviceProvider, desc.name, desc.type, desc.locale, desc.platform,
                                           desc.description, desc.path, desc.preload, m_baseDir));
        }
    };
    // Remembers where this call's packs begin, so that a second call puts just its new ones into
    // m_paks: with R1 already there, adding R2 and R3 gives R2, R3, R1.
    const size_t firstResource = m_resourcePaks.size();
    make(resourcePacks, m_resourcePaks);
    make(languagePacks, m_languagePaks);
    m_paks.insert(m_paks.begin(), m_resourcePaks.begin() + static_cast<std::ptrdiff_t>(firstResource),
                  m_resourcePaks.end());

    Consts* consts = getService<Consts>(m_serviceProvider);
    // The second choice runs only when the first selected nothing, as selecting has the side
    // effect of appending to m_paks.
    if (!selectLocalePaks_(m_locale, m_platformName) &&
        !(consts != nullptr && selectLocalePaks_(consts->c_eng, m_platformName)))
    {
        if (m_languagePaks.empty())
        {
            LOGGER_WARNING(m_serviceProvider)("Game::loadConfigPaks not set locale pak");
        }
        else
        {
            selectLocalePaks_(m_languagePaks.front()->getLocale(), m_platformName);
        }
    }

    for (ResourcePak* pak : m_paks)
    {
        if (pak->isPreload() && !pak->load())
        {
            return false;
        }
    }
    return true;
}

bool Game::selectLocalePaks_(const const_string& locale, const const_string& platform)
{
    bool selected = false;
    for (ResourcePak* pak : m_languagePaks)
    {
        if (pak->getLocale() != locale)
        {
            continue;
        }
        // A pack with an empty platform fits every platform. For "WIN", packs marked "" and "WIN"
        // are both taken and "IOS" is skipped.
        if (!pak->getPlatform().empty() && pak->getPlatform() != platform)
        {
            continue;
        }
        m_paks.push_back(pak);
        selected = true;
    }
    return selected;
}

// Stops at the first pack that fails; those applied before it stay applied.
bool Game::applyConfigPaks()
{
    for (ResourcePak* pak : m_paks)
    {
        if (pak->isPreload() && !pak->apply())
        {
            return false;
        }
    }
    return true;
}

void Game::destroyPaks_()
{
    // m_paks only borrows its pointers, so it is emptied first and each pack is deleted once,
    // through its owning list.
    m_paks.clear();
    for (ResourcePak* pak : m_resourcePaks)
    {
        delete pak;
    }
    m_resourcePaks.clear();
    for (ResourcePak* pak : m_languagePaks)
    {
        delete pak;
    }
    m_languagePaks.clear();
}
} // namespace Ostrel
