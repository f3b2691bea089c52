#include "Nodes/GlobalHandleAdapter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Eventable.h"
#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/PlayerServiceInterface.h"

namespace Ostrel
{
// The node's script handlers of the five global events are raised by the event call objects; the
// adapter's own answers are ignored by the global handle system.
bool GlobalHandleAdapter::handleGlobalMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int, bool)
{
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int,
                                                            bool)
{
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool)
{
    return false;
}

bool GlobalHandleAdapter::handleGlobalMouseMove(unsigned int, const gx::vec2f&, float, float, int)
{
    return false;
}

bool GlobalHandleAdapter::handleGlobalKeyEvent(const gx::vec2f&, unsigned int, unsigned int, bool)
{
    return false;
}

GlobalHandleSystemInterface* GlobalHandleAdapter::globalHandleSystem_() const
{
    PlayerServiceInterface* player =
        getService<PlayerServiceInterface>(this->getGlobalHandleServiceProvider());
    if (player == nullptr)
    {
        return nullptr;
    }
    return player->getGlobalHandleSystem();
}

void GlobalHandleAdapter::registerMouse_(GlobalHandleSystemInterface* system)
{
    if (system == nullptr || m_globalMouseId != 0)
    {
        return;
    }
    m_globalMouseId = system->addGlobalMouseEventable(this);
}

void GlobalHandleAdapter::registerKey_(GlobalHandleSystemInterface* system)
{
    if (system == nullptr || m_globalKeyId != 0)
    {
        return;
    }
    m_globalKeyId = system->addGlobalKeyEventable(this);
}

void GlobalHandleAdapter::removeMouse_(GlobalHandleSystemInterface* system)
{
    if (m_globalMouseId == 0)
    {
        return;
    }
    if (system != nullptr)
    {
        system->removeGlobalMouseEventable(m_globalMouseId);
    }
    m_globalMouseId = 0;
}

void GlobalHandleAdapter::removeKey_(GlobalHandleSystemInterface* system)
{
    if (m_globalKeyId == 0)
    {
        return;
    }
    if (system != nullptr)
    {
        system->removeGlobalKeyEventable(m_globalKeyId);
    }
    m_globalKeyId = 0;
}

void GlobalHandleAdapter::enableGlobalMouseEvent(bool enable)
{
    if (m_globalMouseEventable == enable)
    {
        return;
    }
    m_globalMouseEventable = enable;
    if (!this->isEnableGlobalHandle())
    {
        return;
    }
    if (enable)
    {
        registerMouse_(globalHandleSystem_());
    }
    else
    {
        removeMouse_(globalHandleSystem_());
    }
}

void GlobalHandleAdapter::enableGlobalKeyEvent(bool enable)
{
    if (m_globalKeyEventable == enable)
    {
        return;
    }
    m_globalKeyEventable = enable;
    if (!this->isEnableGlobalHandle())
    {
        return;
    }
    if (enable)
    {
        registerKey_(globalHandleSystem_());
    }
    else
    {
        removeKey_(globalHandleSystem_());
    }
}

void GlobalHandleAdapter::activateGlobalHandle_()
{
    if (!m_globalKeyEventable && !m_globalMouseEventable)
    {
        return;
    }
    GlobalHandleSystemInterface* system = globalHandleSystem_();
    if (m_globalKeyEventable)
    {
        registerKey_(system);
    }
    if (m_globalMouseEventable)
    {
        registerMouse_(system);
    }
}

void GlobalHandleAdapter::deactivateGlobalHandle_()
{
    if (m_globalKeyId == 0 && m_globalMouseId == 0)
    {
        return;
    }
    GlobalHandleSystemInterface* system = globalHandleSystem_();
    removeKey_(system);
    removeMouse_(system);
}

void GlobalHandleAdapter::setEventListener_(PyObject* listener)
{
    Eventable* eventable = this->getGlobalHandleEventable();
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON, "onGlobalHandleMouseButtonEvent", listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON_BEGIN, "onGlobalHandleMouseButtonEventBegin",
                             listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_BUTTON_END, "onGlobalHandleMouseButtonEventEnd", listener);
    eventable->registerEvent(EVENT_GLOBAL_MOUSE_MOVE, "onGlobalHandleMouseMove", listener);
    eventable->registerEvent(EVENT_GLOBAL_KEY, "onGlobalHandleKeyEvent", listener);
}
} // namespace Ostrel
