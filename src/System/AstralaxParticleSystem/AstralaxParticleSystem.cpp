/*
 * Loads particle files from memory into emitter containers and turns the current particles of an
 * emitter into textured quads. Loading walks the folders of the file, registers the emitters found
 * there with their advance copies and then collects the atlas names. Drawing reads the library's
 * render lists for one emitter and writes one mesh for each list it takes; the mesh marks a range
 * in a vertex array that all of them share. Flushing advances no time, so the emitter has to be
 * updated separately.
 */
#include "System/AstralaxParticleSystem/AstralaxParticleSystem.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Core/Utils.h"

#include <new>

namespace Ostrel
{
// The caller owns the new system and gives it back through destroyAstralaxParticleSystem, which
// relies on the concrete type made here.
bool createAstralaxParticleSystem(ParticleSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new AstralaxParticleSystem();
    return true;
}

void destroyAstralaxParticleSystem(ParticleSystemInterface* system)
{
    if (system == nullptr)
    {
        // Nothing to destroy: the library objects belong to the system that is still there.
        return;
    }
    // This call names no system and clears the library's objects as a whole, so it must not be
    // reached for a null system.
    Magic_DestroyAll();
    delete static_cast<AstralaxParticleSystem*>(system);
}

ParticleEmitterContainerInterfacePtr
AstralaxParticleSystem::createEmitterContainerFromMemory(const const_string& name, const void* buffer,
                                                         size_t size)
{
    HM_FILE file = Magic_OpenFileInMemory(static_cast<const char*>(buffer), size);
    if (file == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxParticleSystem::createEmitterContainerFromMemory invalid open file in "
         "memory");
        return nullptr;
    }

    AstralaxEmitterContainer* container =
        static_cast<AstralaxEmitterContainer*>(m_factoryPoolAstralaxEmitterContainer.createObject());
    // The holder owns the container from here on; the raw pointer is only used to fill it.
    ParticleEmitterContainerInterfacePtr holder(container);
    container->initialize(name, m_serviceProvider);

    // An emitter that fails to load is logged and passed over, so the container can end up with
    // fewer emitters than the file has, or with none.
    loadEmittersFolder_("//", file, container);

    int count = Magic_GetStaticAtlasCount(file);
    for (int index = 0; index < count; ++index)
    {
        MAGIC_STATIC_ATLAS atlas;
        if (Magic_GetStaticAtlas(file, index, &atlas) == MAGIC_ERROR)
        {
            continue;
        }
        container->addAtlas(Helper::stringizeString(m_serviceProvider, atlas.file));
    }

    // The file is not needed any more: the spares are loaded, and later copies are duplicated from
    // the prototypes.
    Magic_CloseFile(file);
    return holder;
}

// The file has one current folder, which the search depends on. Each call enters its folder and
// steps back out at the end, so that after a nested call the parent is current again and its own
// search can go on.
void AstralaxParticleSystem::loadEmittersFolder_(const std::string& folder, HM_FILE file,
                                                 AstralaxEmitterContainer* container)
{
    Magic_SetCurrentFolder(file, folder.c_str());

    MAGIC_FIND_DATA find;
    for (const char* magicName = Magic_FindFirst(file, &find, MAGIC_FOLDER | MAGIC_EMITTER);
         magicName != nullptr; magicName = Magic_FindNext(file, &find))
    {
        std::string entry(magicName);
        if (find.emitter == 1)
        {
            if (!loadEmitter_(entry.c_str(), file, container))
            {
                LOGGER_ERROR(m_serviceProvider)
                ("AstralaxParticleSystem::loadEmittersFolder %s invalid load emitter %s", folder.c_str(),
                 entry.c_str());
            }
        }
        else
        {
            // The search asks for folders and emitters only, so an entry that is no emitter is a
            // folder.
            loadEmittersFolder_(entry, file, container);
        }
    }

    Magic_SetCurrentFolder(file, "..");
}

// False means that the prototype itself did not load. Missing spares or a name that is already
// taken do not change the result.
bool AstralaxParticleSystem::loadEmitter_(const char* magicName, HM_FILE file,
                                          AstralaxEmitterContainer* container)
{
    HM_EMITTER id = Magic_LoadEmitter(file, magicName);
    if (id == 0)
    {
        return false;
    }

    MAGIC_POSITION position = {0.f, 0.f};
    Magic_GetEmitterPosition(id, &position);

    std::string fullName(magicName);
    std::string name = fullName;
    std::vector<HM_EMITTER> spares;

    std::string::size_type open = fullName.find('[');
    if (open != std::string::npos)
    {
        // "name[N]": N copies are loaded in advance. A count that does not parse gives none.
        name = fullName.substr(0, open);
        // For "spark[5]" the brackets are at 5 and 7, the count text is "5" and the name becomes
        // "spark": five spares are loaded besides the prototype. Without a closing bracket the
        // rest of the text is taken as the count. A count of zero or less loads no spares, and the
        // name is then duplicated on demand.
        std::string::size_type close = fullName.find(']', open);
        std::string countText =
            fullName.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        int32_t count = 0;
        if (Utils::stringToInt(countText, count))
        {
            if (count > MaxSpareEmitters)
            {
                LOGGER_WARNING(m_serviceProvider)
                ("AstralaxParticleSystem::loadEmitter %s asks for %d copies, loading %d", fullName.c_str(),
                 count, MaxSpareEmitters);
                count = MaxSpareEmitters;
            }
            for (int32_t index = 0; index < count; ++index)
            {
                // The copies are read under the full name, brackets included, because that is the
                // emitter's name in the file. One that fails only makes the list shorter.
                HM_EMITTER spare = Magic_LoadEmitter(file, magicName);
                if (spare != 0)
                {
                    spares.push_back(spare);
                }
            }
        }
    }

    // The name goes in without its brackets, so "spark" and "spark[5]" in one file compete for the
    // same entry and the first one loaded stays.
    container->addEmitterIds(Helper::stringizeString(m_serviceProvider, name), id, position, spares);
    return true;
}

// The caller provides room for MaxParticleMeshFlush meshes and maxParticle vertex entries. False
// can also come after part of the work: the counts then cover the meshes finished before the
// error.
bool AstralaxParticleSystem::flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter,
                                          ParticleMesh* meshes, ParticleVertices* vertices,
                                          uint32_t maxParticle, EmitterRenderFlush& flush)
{
    (void)world;
    flush.meshCount = 0;
    flush.particleCount = 0;
    if (emitter == nullptr)
    {
        return false;
    }
    auto* astralax = static_cast<AstralaxEmitter*>(emitter);
    HM_EMITTER id = astralax->getId();
    if (!Magic_InInterval(id))
    {
        return false;
    }

    MAGIC_RENDERING rendering;
    if (Magic_CreateFirstRenderedParticlesList(id, &rendering) == MAGIC_ERROR)
    {
        return false;
    }

    // The lists in draw order fill the arrays up to the limits; what does not fit is left out, so the
    // later lists lose their particles first.
    uint32_t leftOut = 0;
    uint32_t listsLeftOut = 0;
    while (rendering.count != 0)
    {
        // Tested before the conversion to unsigned, which would turn -1 into 4294967295 particles.
        if (rendering.count < 0)
        {
            return false;
        }
        const uint32_t count = uint32_t(rendering.count);
        // This cannot wrap below zero, as no list takes more than the room left. With a limit of
        // 100 and lists of 60, 70 and 10, the meshes cover 0 to 59 and 60 to 99; 30 and 10
        // particles are left out, and the message reports 100 of 140.
        const uint32_t room = maxParticle - flush.particleCount;
        if (flush.meshCount == MaxParticleMeshFlush)
        {
            // Only lists dropped for want of a mesh are counted here; those that find no vertex
            // room add to leftOut alone.
            ++listsLeftOut;
            leftOut += count;
        }
        else if (room != 0)
        {
            const uint32_t taken = count < room ? count : room;
            leftOut += count - taken;
            ParticleMesh& mesh = meshes[flush.meshCount];
            mesh.begin = flush.particleCount;
            mesh.size = taken;
            mesh.texture = rendering.texture_id;
            mesh.intense = rendering.intense;

            for (uint32_t index = 0; index != taken; ++index)
            {
                MAGIC_PARTICLE_VERTEXES quad;
                if (Magic_GetNextParticleVertexes(id, &quad) == MAGIC_ERROR)
                {
                    return false;
                }
                ParticleVertices& out = vertices[mesh.begin + index];
                for (int corner = 0; corner != 4; ++corner)
                {
                    // The corners are taken over as the library gives them, with z at 0; world is
                    // not applied to them.
                    out.v[corner] = gx::vec3f(quad.vertex[corner].x, quad.vertex[corner].y, 0.f);
                    out.uv[corner] = gx::vec2f(quad.vertex[corner].u, quad.vertex[corner].v);
                }
                out.color = quad.color;
            }

            // Counted only once all its quads are written, so an error inside the loop leaves the
            // unfinished mesh out of the totals.
            ++flush.meshCount;
            flush.particleCount += taken;
        }
        else
        {
            leftOut += count;
        }

        // The walk goes on after a limit is reached, so that the message can give the full number
        // of particles.
        if (Magic_CreateNextRenderedParticlesList(id, &rendering) == MAGIC_ERROR)
        {
            return false;
        }
    }

    // The order of the tests matters: reportFlushLimit marks the play as reported, so it may be
    // asked only when something was really left out.
    if (leftOut != 0 && astralax->reportFlushLimit())
    {
        LOGGER_MESSAGE(m_serviceProvider)
        ("AstralaxParticleSystem::flushEmitter %s draws %u particles of %u (%u lists left out)",
         astralax->getName().c_str(), flush.particleCount, flush.particleCount + leftOut, listsLeftOut);
    }
    return true;
}
} // namespace Ostrel
