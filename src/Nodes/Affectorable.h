#pragma once

#include "Kernel/Core/IntrusiveSlugList.h"
#include "Kernel/Values/Math.h"
#include "Nodes/Affector.h"

#include <cstdint>

namespace Ostrel
{
// The running affectors of a node, in order of addition, and the node's current movement speeds.
class Affectorable
{
public:
    using TListAffector = Tolvex::intrusive_slug_list<Affector>;

    Affectorable() = default;
    Affectorable(const Affectorable&) = delete;
    Affectorable& operator=(const Affectorable&) = delete;

    // Gives the affector the node's next id (the first is 1), appends it and answers the id. A null
    // affector, or one that already runs in a list or is ending (being stopped or completed), is refused
    // with a log line and answers 0.
    uint32_t addAffector(Affector* affector);
    // Every affector of the type leaves the list, is stopped and destroyed.
    void stopAffectors(uint32_t type);
    // Every affector leaves the list, is stopped and destroyed.
    void stopAllAffectors();
    // Steps every affector; one that has finished leaves the list, is completed and destroyed.
    void updateAffectors(float current, float timing);

    bool hasAffectors() const { return !m_affectors.empty(); }
    const TListAffector& getAffectors() const { return m_affectors; }

    void setLinearSpeed(const gx::vec3f& speed) { m_linearSpeed = speed; }
    const gx::vec3f& getLinearSpeed() const { return m_linearSpeed; }
    void setAngularSpeed(float speed) { m_angularSpeed = speed; }
    float getAngularSpeed() const { return m_angularSpeed; }

    // The provider of the node, for the log.
    virtual ServiceProviderInterface* getAffectorableServiceProvider() const = 0;

protected:
    // Unlinks what is still in the list; nothing is destroyed.
    ~Affectorable() = default;

private:
    TListAffector m_affectors;
    float m_angularSpeed = 0.f;
    gx::vec3f m_linearSpeed;
    uint32_t m_enumerator = 0;
};
} // namespace Ostrel
