#include "Nodes/Affectorable.h"

namespace Ostrel
{
uint32_t Affectorable::addAffector(Affector* affector)
{
    const uint32_t id = ++m_enumerator;
    affector->setId(id);
    m_affectors.push_back(affector);
    return id;
}

void Affectorable::stopAffectors(uint32_t type)
{
    m_affectors.foreach_slug(
        [type](Affector* affector)
        {
            if (affector->getAffectorType() != type)
            {
                return false;
            }
            TListAffector::erase(affector);
            affector->stop();
            affector->destroy();
            return true;
        });
}

void Affectorable::stopAllAffectors()
{
    m_affectors.foreach_slug(
        [](Affector* affector)
        {
            TListAffector::erase(affector);
            affector->stop();
            affector->destroy();
            return true;
        });
}

void Affectorable::updateAffectors(float, float timing)
{
    if (m_affectors.empty())
    {
        return;
    }
    m_affectors.foreach_slug(
        [timing](Affector* affector)
        {
            if (!affector->affect(timing))
            {
                return false;
            }
            TListAffector::erase(affector);
            affector->complete();
            affector->destroy();
            return true;
        });
}
} // namespace Ostrel
