#pragma once

// The kernel of the particle tests: the scripted sprite kernel (resource manager, loader, codecs,
// texture, render and material services, node service with the application's prototypes) with the hit
// codec, the particle system and the particle service over it, and an application whose particle switch
// the tests turn. Particle files are written by tools/make_particles.py, atlases by ImageMagick and
// resource files by tools/make_metadata.py.

#include "Movie/ParticleEmitter.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ScriptedSpriteKernel.h"
#include "Services/ParticleServiceInterface.h"
#include "Shims/Particles/ParticleFiles.h"
#include "Support/ViewportApplication.h"
#include "System/ParticleSystemInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
inline std::string containerRecord(const std::string& name, const std::string& file,
                                   const std::string& folder)
{
    return resourceRecord("Meta_ResourceEmitterContainer", name, "ResourceEmitterContainer",
                          "\"FilePath\": \"" + file + "\", \"Folder\": \"" + folder + "\"");
}

class ParticleTestKernel : public ScriptedSpriteKernel
{
public:
    void setUpParticles(RenderSystemInterface* system)
    {
        ASSERT_NO_FATAL_FAILURE(SpriteTestKernel::setUp(system));
        ASSERT_NO_FATAL_FAILURE(addParticles_());
    }
    void setUpParticles(RenderWindow& screen)
    {
        ASSERT_NO_FATAL_FAILURE(SpriteTestKernel::setUp(screen));
        ASSERT_NO_FATAL_FAILURE(addParticles_());
    }

    void tearDownParticles()
    {
        ServiceProviderInterface* services = provider();
        tearDownScripted();
        if (m_particles != nullptr)
        {
            services->unregisterService("ParticleService");
            destroyParticleEngine(m_particles);
            m_particles = nullptr;
        }
        if (m_particleSystem != nullptr)
        {
            services->unregisterService("ParticleSystem");
            destroyAstralaxParticleSystem(m_particleSystem);
            m_particleSystem = nullptr;
        }
        services->unregisterService("ApplicationService");
    }

    // Writes the particle file of the description into the pack.
    void particleFile(const std::string& path, const std::string& description)
    {
        const std::string bytes = makeParticles(description);
        ASSERT_FALSE(bytes.empty()) << description;
        dir().write(path, bytes);
    }

    ResourceEmitterContainer* container(const char* name) const
    {
        return findAs<ResourceEmitterContainer>(name);
    }

    // A particle emitter node of the container's emitter, made through the "ParticleEmitter" prototype.
    ParticleEmitter* emitter(const char* name, const char* container, const char* emitterName)
    {
        ParticleEmitter* made = make<ParticleEmitter>("ParticleEmitter", name);
        if (made == nullptr)
        {
            return nullptr;
        }
        made->setResourceEmitterContainer(this->container(container));
        made->setEmitter(str(emitterName));
        return made;
    }

    ViewportApplication& application() { return m_application; }
    ParticleServiceInterface* particles() const { return m_particles; }
    ParticleSystemInterface* particleSystem() const { return m_particleSystem; }

private:
    void addParticles_()
    {
        ServiceProviderInterface* services = provider();
        m_codecs->registerCodecExt("hit", str("hitPick"));
        ASSERT_TRUE(createAstralaxParticleSystem(&m_particleSystem));
        m_particleSystem->setServiceProvider(services);
        services->registerService("ParticleSystem", m_particleSystem);
        ASSERT_TRUE(createParticleEngine(&m_particles));
        m_particles->setServiceProvider(services);
        services->registerService("ParticleService", m_particles);
        m_application.show(Resolution(256, 256), Resolution(256, 256));
        services->registerService("ApplicationService", &m_application);
    }

    ParticleSystemInterface* m_particleSystem = nullptr;
    ParticleServiceInterface* m_particles = nullptr;
    ViewportApplication m_application;
};
} // namespace Ostrel::Tests
