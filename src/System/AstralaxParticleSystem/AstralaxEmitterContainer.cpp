/*
 * Keeps loaded library emitters under their names and hands out playable ones wrapped in pooled
 * objects. A name registered with spare copies lends those out and takes them back; a name without
 * them gets a fresh duplicate of its prototype, which is unloaded on release. The destructor
 * unloads the prototypes and the spares present in the lists, so emitters that were handed out
 * have to be released before the container goes.
 */
#include "System/AstralaxParticleSystem/AstralaxEmitterContainer.h"

#include "Kernel/Log/Logger.h"

#include <cmath>

namespace Ostrel
{
AstralaxEmitterContainer::~AstralaxEmitterContainer()
{
    for (auto& [name, desc] : m_emitters)
    {
        Magic_UnloadEmitter(desc.id);
        for (HM_EMITTER spare : desc.spares)
        {
            Magic_UnloadEmitter(spare);
        }
    }
}

bool AstralaxEmitterContainer::initialize(const const_string& name, ServiceProviderInterface* serviceProvider)
{
    m_name = name;
    m_serviceProvider = serviceProvider;
    return true;
}

// The container takes over the id and the spares whatever the answer, so the caller must not
// unload them after false.
bool AstralaxEmitterContainer::addEmitterIds(const const_string& name, HM_EMITTER id,
                                             const MAGIC_POSITION& position,
                                             const std::vector<HM_EMITTER>& spares)
{
    if (m_emitters.find(name) != m_emitters.end())
    {
        Magic_UnloadEmitter(id);
        for (HM_EMITTER spare : spares)
        {
            Magic_UnloadEmitter(spare);
        }
        return false;
    }
    EmitterDesc desc;
    desc.id = id;
    desc.position = position;
    desc.spares = spares;
    // Decided once, at registration. A spare list that runs empty later means that the copies are
    // in use, and must not turn the name into one that is duplicated.
    desc.dublicate = spares.empty();
    m_emitters.emplace(name, std::move(desc));
    return true;
}

void AstralaxEmitterContainer::addAtlas(const const_string& atlas)
{
    m_atlas.push_back(atlas);
}

bool AstralaxEmitterContainer::isValid() const
{
    for (const auto& [name, desc] : m_emitters)
    {
        // The check runs on a temporary duplicate, which is unloaded before the scale is judged,
        // so the early return leaves nothing behind.
        HM_EMITTER id = Magic_DuplicateEmitter(desc.id);
        MAGIC_RECT rect;
        double scale = Magic_GetBackgroundRect(id, &rect);
        Magic_UnloadEmitter(id);
        if (std::fabs(scale - 1.0) > 0.0001)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("AstralaxEmitterContainer::isValid %s emitter %s background scale is not "
             "1.f (%f if is zero, add background!) Please remove scale from source "
             "and re-export!",
             m_name.c_str(), name.c_str(), scale);
            return false;
        }
    }
    return true;
}

void AstralaxEmitterContainer::visitContainer(ParticleEmitterContainerVisitor* visitor)
{
    for (const auto& [name, desc] : m_emitters)
    {
        visitor->visitEmitterName(name);
    }
    for (const const_string& atlas : m_atlas)
    {
        visitor->visitAtlas(atlas);
    }
}

ParticleEmitterInterface* AstralaxEmitterContainer::createEmitter(const const_string& name)
{
    auto it = m_emitters.find(name);
    if (it == m_emitters.end())
    {
        return nullptr;
    }
    EmitterDesc& desc = it->second;

    HM_EMITTER id = 0;
    if (desc.dublicate)
    {
        id = Magic_DuplicateEmitter(desc.id);
        if (id == 0)
        {
            return nullptr;
        }
    }
    else
    {
        if (desc.spares.empty())
        {
            // The loaded copies are a hard limit: with five spares, a sixth request gets null
            // until one of the five is released.
            return nullptr;
        }
        id = desc.spares.back();
        desc.spares.pop_back();
    }

    // A spare still has the position its last user gave it. The loaded one is put back first,
    // because the setup derives the base position from it.
    Magic_SetEmitterPosition(id, &desc.position);

    AstralaxEmitter* emitter = static_cast<AstralaxEmitter*>(m_factoryPoolAstralaxEmitter.createObject());
    if (!emitter->initialize(m_serviceProvider, this, id, name))
    {
        emitter->destroy();
        // The library emitter goes back where it came from.
        if (desc.dublicate)
        {
            Magic_UnloadEmitter(id);
        }
        else
        {
            desc.spares.push_back(id);
        }
        return nullptr;
    }
    return emitter;
}

void AstralaxEmitterContainer::releaseEmitter(ParticleEmitterInterface* emitter)
{
    AstralaxEmitter* astralax = static_cast<AstralaxEmitter*>(emitter);
    // The id is read before destroy, since the wrapper must not be used after that.
    HM_EMITTER id = astralax->getId();
    auto it = m_emitters.find(astralax->getName());
    if (it == m_emitters.end())
    {
        Magic_UnloadEmitter(id);
    }
    else if (it->second.dublicate)
    {
        Magic_UnloadEmitter(id);
    }
    else
    {
        astralax->restoreFactors();
        it->second.spares.push_back(id);
    }
    emitter->destroy();
}
} // namespace Ostrel
