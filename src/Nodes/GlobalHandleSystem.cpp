/*
 * Fans global mouse and key input out to the registered handlers and keeps the lists those walks
 * run over. Removing an entry from a walked list only sets its dead flag, so indexes stay put, and
 * update() drops the flagged entries later. Mouse additions wait in m_pendingMouse until update()
 * puts them in front of m_mouse, while key additions go straight to the end of m_key. Both kinds
 * draw their ids from m_counter. The lists hold bare pointers and delete nothing, so a handler
 * must outlive its registration.
 */
#include "Nodes/GlobalHandleSystem.h"

#include "Kernel/Log/Logger.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// Dead entries do not count: a removed handler stays in its list until the next update() and must
// not be reported as still registered.
template <class V> bool hasLive(const V& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const auto& entry) { return !entry.dead; });
}

// Keeps the survivors in their relative order, which is the order of dispatch.
template <class V> void eraseDead(V& entries)
{
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.dead; }),
        entries.end());
}
} // namespace

GlobalHandleSystem::GlobalHandleSystem(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

template <class F> void GlobalHandleSystem::dispatchMouse_(F&& call)
{
    const size_t count = m_mouse.size();
    // The first bound leaves out entries appended during the walk; the second is read afresh at
    // each step, so the index stays in range if a handler makes the list shorter.
    for (size_t index = 0; index != count && index < m_mouse.size(); ++index)
    {
        // Tested at each step, not once up front, because an earlier handler of the same walk may
        // have removed this one.
        if (m_mouse[index].dead)
        {
            continue;
        }
        call(m_mouse[index].handler);
    }
}

bool GlobalHandleSystem::handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point,
                                                      unsigned int button, bool isDown)
{
    dispatchMouse_([&](GlobalMouseHandler* handler)
                   { handler->handleGlobalMouseButtonEvent(touchId, point, button, isDown); });
    // The handlers' answers are dropped inside the lambda, so the result is false whatever they
    // return.
    return false;
}

bool GlobalHandleSystem::handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point,
                                                           unsigned int button, bool isDown)
{
    dispatchMouse_([&](GlobalMouseHandler* handler)
                   { handler->handleGlobalMouseButtonEventBegin(touchId, point, button, isDown); });
    return false;
}

bool GlobalHandleSystem::handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point,
                                                         unsigned int button, bool isDown)
{
    dispatchMouse_([&](GlobalMouseHandler* handler)
                   { handler->handleGlobalMouseButtonEventEnd(touchId, point, button, isDown); });
    return false;
}

bool GlobalHandleSystem::handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx,
                                               float dy, int wheel)
{
    dispatchMouse_([&](GlobalMouseHandler* handler)
                   { handler->handleGlobalMouseMove(touchId, point, dx, dy, wheel); });
    return false;
}

bool GlobalHandleSystem::handleGlobalKeyEvent(const gx::vec2f& point, unsigned int key,
                                              unsigned int character, bool isDown)
{
    // Key handlers are appended to m_key at once, so one added by a handler lands at or beyond
    // this count and first hears the next event.
    const size_t count = m_key.size();
    for (size_t index = 0; index != count && index < m_key.size(); ++index)
    {
        if (m_key[index].dead)
        {
            continue;
        }
        m_key[index].handler->handleGlobalKeyEvent(point, key, character, isDown);
    }
    return false;
}

uint32_t GlobalHandleSystem::addGlobalMouseEventable(GlobalMouseHandler* handler)
{
    if (handler == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("GlobalHandleSystem::addGlobalMouseEventable no handler");
        return 0;
    }
    // Incremented before use, so the first id is 1 and 0 stays free to mean refusal. Key handlers
    // share the counter: a mouse handler given 1 and a key handler added next get 1 and 2.
    const uint32_t id = ++m_counter;
    m_pendingMouse.push_back({id, handler, false});
    return id;
}

GlobalMouseHandler* GlobalHandleSystem::removeGlobalMouseEventable(uint32_t id)
{
    // A handler removed before its first update() is still here. No dispatch walks this list, so
    // its entry can be erased at once instead of being flagged.
    auto pending = std::find_if(m_pendingMouse.begin(), m_pendingMouse.end(),
                                [id](const auto& entry) { return entry.id == id; });
    if (pending != m_pendingMouse.end())
    {
        // Read before the erase, which invalidates the iterator.
        GlobalMouseHandler* handler = pending->handler;
        m_pendingMouse.erase(pending);
        return handler;
    }
    auto found = std::find_if(m_mouse.begin(), m_mouse.end(),
                              [id](const auto& entry) { return entry.id == id && !entry.dead; });
    if (found == m_mouse.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("GlobalHandleSystem::removeGlobalMouseEventable not found %d", static_cast<int>(id));
        return nullptr;
    }
    // Flagged, not erased: erasing would shift the later entries down by one, and a walk in
    // progress would skip a handler.
    found->dead = true;
    return found->handler;
}

uint32_t GlobalHandleSystem::addGlobalKeyEventable(GlobalKeyHandler* handler)
{
    if (handler == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("GlobalHandleSystem::addGlobalKeyEventable no handler");
        return 0;
    }
    const uint32_t id = ++m_counter;
    m_key.push_back({id, handler, false});
    return id;
}

GlobalKeyHandler* GlobalHandleSystem::removeGlobalKeyEventable(uint32_t id)
{
    auto found = std::find_if(m_key.begin(), m_key.end(),
                              [id](const auto& entry) { return entry.id == id && !entry.dead; });
    // Also reached by a second removal of the same id, since the search passes over dead entries.
    if (found == m_key.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("GlobalHandleSystem::removeGlobalKeyEventable not found %d", static_cast<int>(id));
        return nullptr;
    }
    found->dead = true;
    return found->handler;
}

void GlobalHandleSystem::update()
{
    // The additions keep their own order in front of the older handlers: with ids 1, 2 in m_mouse
    // and 3, 4 pending, the result is 3, 4, 1, 2.
    m_mouse.insert(m_mouse.begin(), m_pendingMouse.begin(), m_pendingMouse.end());
    m_pendingMouse.clear();
    eraseDead(m_mouse);
    eraseDead(m_key);
}

void GlobalHandleSystem::clear()
{
    // Pending entries need no dead check, because removal erases them outright.
    if (hasLive(m_mouse) || !m_pendingMouse.empty())
    {
        LOGGER_ERROR(m_serviceProvider)("GlobalHandleSystem::clear global mouse handlers is not empty");
    }
    if (hasLive(m_key))
    {
        LOGGER_ERROR(m_serviceProvider)("GlobalHandleSystem::clear global key handlers is not empty");
    }
}
} // namespace Ostrel
