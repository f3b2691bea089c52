#include "Nodes/Affectorable.h"

#include "Kernel/Log/Logger.h"

namespace Ostrel
{
uint32_t Affectorable::addAffector(Affector* affector)
{
    if (affector == nullptr)
    {
        LOGGER_ERROR(getAffectorableServiceProvider())("Affectorable::addAffector invalid add NULL affector");
        return 0;
    }
    if (affector->is_linked() || affector->m_destroyAsked || affector->m_ending)
    {
        // Linking it again would break the list it runs in.
        LOGGER_ERROR(getAffectorableServiceProvider())
        ("Affectorable::addAffector affector %u of type %u is already running", affector->getId(),
         affector->getAffectorType());
        return 0;
    }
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
            affector->m_ending = true;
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
            affector->m_ending = true;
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
            ++affector->m_steps;
            const bool finished = affector->affect(timing);
            --affector->m_steps;
            if (affector->m_destroyAsked)
            {
                // Stopped during its own step: it has left the list and its callback has heard it. It goes
                // back now, or at the end of the outermost step when the step stepped the node again.
                affector->destroy();
                return true;
            }
            if (!finished)
            {
                return false;
            }
            TListAffector::erase(affector);
            affector->m_ending = true;
            affector->complete();
            affector->destroy();
            return true;
        });
}
} // namespace Ostrel
