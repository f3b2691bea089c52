#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Core/ServiceInterface.h"
#include "System/ParticleSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
// The engine side of particles over "ParticleSystem", registered as "ParticleService": particle files are
// opened through the file service, emitters flushed through the particle system, and a per-frame
// particle budget is kept.
class ParticleServiceInterface : public ServiceInterface
{
public:
    // Hands every argument to the particle system's flushEmitter and answers its result.
    virtual bool flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter, ParticleMesh* meshes,
                              ParticleVertices* vertices, uint32_t maxParticle,
                              EmitterRenderFlush& flush) = 0;
    // The frame budget minus count; changes nothing.
    virtual int32_t renderParticlesCount(int32_t count) = 0;
    // Reads the file of a file group and makes a container of it; null when the file cannot be read or
    // the particle system refuses it. The service keeps no reference of its own.
    virtual ParticleEmitterContainerInterfacePtr createEmitterContainerFromFile(const const_string& category,
                                                                                const const_string& path) = 0;
    virtual int32_t getMaxParticlesCount() const = 0;
    // Once a frame: the frame budget becomes the maximum particle count.
    virtual void update() = 0;

protected:
    ~ParticleServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ParticleServiceInterface, "ParticleService");

bool createParticleEngine(ParticleServiceInterface** out);
void destroyParticleEngine(ParticleServiceInterface* service);
} // namespace Ostrel
