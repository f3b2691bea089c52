/*
 * Declares the particle service that turns an effect file held in memory into an emitter container
 * and, for each emitter drawn, hands meshes and vertices to the caller's arrays. The file handle
 * and the container being filled travel as arguments through the private loaders, so the container
 * pool is the only state kept between calls.
 */
#pragma once

#include "System/AstralaxParticleSystem/AstralaxEmitterContainer.h"
#include "System/ParticleSystemInterface.h"

#include "Kernel/Core/FactoryPool.h"
#include "Shims/Particles/magic.h"

#include <string>

namespace Ostrel
{
// The particle back-end over the particle library, registered as "ParticleSystem".
class AstralaxParticleSystem final : public ServiceBase<ParticleSystemInterface>
{
public:
    // The most spare copies one "name[N]" entry may ask for.
    static constexpr int32_t MaxSpareEmitters = 64;

    AstralaxParticleSystem() = default;
    ~AstralaxParticleSystem() = default;

    ParticleEmitterContainerInterfacePtr
    createEmitterContainerFromMemory(const const_string& name, const void* buffer, size_t size) override;

    bool flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter, ParticleMesh* meshes,
                      ParticleVertices* vertices, uint32_t maxParticle, EmitterRenderFlush& flush) override;

private:
    void loadEmittersFolder_(const std::string& folder, HM_FILE file, AstralaxEmitterContainer* container);
    bool loadEmitter_(const char* magicName, HM_FILE file, AstralaxEmitterContainer* container);

    // Held by value, so the pool ends together with the system object.
    FactoryPool<AstralaxEmitterContainer, 16> m_factoryPoolAstralaxEmitterContainer;
};
} // namespace Ostrel
