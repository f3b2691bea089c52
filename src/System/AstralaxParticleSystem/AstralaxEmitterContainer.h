#pragma once

#include "System/AstralaxParticleSystem/AstralaxEmitter.h"
#include "System/ParticleSystemInterface.h"

#include "Kernel/Core/FactoryPool.h"
#include "Shims/Particles/magic.h"

#include <map>
#include <vector>

namespace Ostrel
{
// The emitters of one particle file by name. Names with a count ("spark[5]") have that many copies
// loaded in advance; other names are duplicated from their prototype on demand.
class AstralaxEmitterContainer final : public ParticleEmitterContainerInterface
{
public:
    AstralaxEmitterContainer() = default;
    ~AstralaxEmitterContainer();

    bool initialize(const const_string& name, ServiceProviderInterface* serviceProvider) override;
    bool isValid() const override;
    const TVectorAtlas& getAtlas() const override { return m_atlas; }
    void visitContainer(ParticleEmitterContainerVisitor* visitor) override;
    ParticleEmitterInterface* createEmitter(const const_string& name) override;
    void releaseEmitter(ParticleEmitterInterface* emitter) override;

    // Registers a loaded emitter and its spare copies under a name. A name that is there already keeps
    // its first record: the new emitter and its spares are unloaded and the answer is false.
    bool addEmitterIds(const const_string& name, HM_EMITTER id, const MAGIC_POSITION& position,
                       const std::vector<HM_EMITTER>& spares);
    void addAtlas(const const_string& atlas);

    const const_string& getName() const { return m_name; }

private:
    struct EmitterDesc
    {
        HM_EMITTER id;                  // the prototype, never handed out
        MAGIC_POSITION position;        // as loaded
        std::vector<HM_EMITTER> spares; // handed out last in, first out
        bool dublicate;                 // no spares were loaded: copies are made on demand
    };

    using TMapEmitters = std::map<const_string, EmitterDesc>;

    ServiceProviderInterface* m_serviceProvider = nullptr;
    const_string m_name;
    FactoryPool<AstralaxEmitter, 16> m_factoryPoolAstralaxEmitter;
    TMapEmitters m_emitters;
    TVectorAtlas m_atlas;
};
} // namespace Ostrel
