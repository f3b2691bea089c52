#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// Flush output, owned and sized by the caller.
struct ParticleMesh
{
    uint32_t begin;  // index of the first record in the vertex array
    uint32_t size;   // number of particles
    int32_t texture; // index in the container's atlas list
    bool intense;    // additive blending
};

struct ParticleVertices
{
    gx::vec3f v[4];  // corner positions, z = 0
    gx::vec2f uv[4]; // corner texture coordinates
    uint32_t color;  // 0xAARRGGBB
};

struct EmitterRenderFlush
{
    uint32_t meshCount;
    uint32_t particleCount;
};

// The most particles and meshes one flush of an emitter writes (the particle emitter node's arrays).
constexpr uint32_t MaxParticleFlush = 2000;
constexpr uint32_t MaxParticleMeshFlush = 100;

class ParticleEmitterListenerInterface
{
public:
    virtual void onParticleEmitterStopped() = 0;

protected:
    ~ParticleEmitterListenerInterface() = default;
};

class ParticleEmitterContainerVisitor
{
public:
    virtual void visitEmitterName(const const_string& name) = 0;
    virtual void visitAtlas(const const_string& atlas) = 0;

protected:
    ~ParticleEmitterContainerVisitor() = default;
};

// One playing emitter. Times are in milliseconds.
class ParticleEmitterInterface : public Factorable
{
public:
    virtual const const_string& getName() const = 0;

    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void restart() = 0;
    virtual void playFromPosition(float timing) = 0;
    virtual bool update(float timing) = 0;

    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const = 0;
    virtual void interrupt() = 0;

    virtual void getBoundingBox(gx::box2f& box) const = 0;

    virtual void setLeftBorder(float border) = 0;
    virtual float getLeftBorder() const = 0;
    virtual float getRightBorder() const = 0;
    virtual float getDuration() const = 0;

    virtual bool isIntensive() const = 0;
    virtual void setEmitterTranslateWithParticle(bool with) = 0;
    virtual bool changeEmitterImage(uint32_t width, uint32_t height, const unsigned char* data,
                                    size_t bytes) = 0;
    virtual bool changeEmitterModel(const gx::vec2f* points, uint32_t count) = 0;

    virtual void setListener(ParticleEmitterListenerInterface* listener) = 0;

    virtual void setPosition(const gx::vec3f& position) = 0;
    virtual void getPosition(gx::vec3f& position) const = 0;
    virtual void getBasePosition(gx::vec3f& position) const = 0;
    virtual void setScale(float scale) = 0;
    virtual void setAngle(float radians) = 0;

    virtual void setRandomMode(bool random) = 0;
    virtual bool getRandomMode() const = 0;

    virtual bool getBackgroundBox(gx::box2f& box) const = 0;

protected:
    ~ParticleEmitterInterface() = default;
};

using TVectorAtlas = std::vector<const_string>;

// The emitters of one particle file by name, and the file's atlases. Counted: the last release hands
// it back to its pool. Every emitter it made must be released before it goes.
class ParticleEmitterContainerInterface : public FactorablePtr
{
public:
    virtual bool initialize(const const_string& name, ServiceProviderInterface* serviceProvider) = 0;
    virtual bool isValid() const = 0;
    virtual const TVectorAtlas& getAtlas() const = 0;
    virtual void visitContainer(ParticleEmitterContainerVisitor* visitor) = 0;
    virtual ParticleEmitterInterface* createEmitter(const const_string& name) = 0;
    virtual void releaseEmitter(ParticleEmitterInterface* emitter) = 0;

protected:
    ~ParticleEmitterContainerInterface() = default;
};

using ParticleEmitterContainerInterfacePtr = Tolvex::intrusive_ptr<ParticleEmitterContainerInterface>;

class ParticleSystemInterface : public ServiceInterface
{
public:
    // `buffer` holds the whole particle file, `size` bytes.
    virtual ParticleEmitterContainerInterfacePtr
    createEmitterContainerFromMemory(const const_string& name, const void* buffer, size_t size) = 0;

    // Copies the emitter's particle quads into the caller's arrays: one mesh per rendered list, one vertex
    // record per particle, at most `maxParticle` particles and MaxParticleMeshFlush meshes, in the lists'
    // draw order: particles past the limit, and lists past the last mesh, are left out (logged once per
    // emitter and play) and the answer stays true. False outside the emitter's interval. The world matrix
    // is not used by this back-end.
    virtual bool flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter, ParticleMesh* meshes,
                              ParticleVertices* vertices, uint32_t maxParticle,
                              EmitterRenderFlush& flush) = 0;

protected:
    ~ParticleSystemInterface() = default;
};

OSTREL_SERVICE_KEY(ParticleSystemInterface, "ParticleSystem");

bool createAstralaxParticleSystem(ParticleSystemInterface** out);
void destroyAstralaxParticleSystem(ParticleSystemInterface* system);
} // namespace Ostrel
