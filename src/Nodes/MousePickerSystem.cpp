/*
 * Keeps the record of which mouse traps lie under the cursor and routes input to them. A frame
 * starts with `beginTrap`, then `updateTrap` fills the working vector in drawing order; a trap
 * registered since the last pass is added by `update` itself. `update` walks that vector from the
 * top, sets each live state's picked flag and sends the enters and leaves. The input handlers then
 * offer their event through `dispatch_`, which reads those flags. Unregistering only marks a state
 * dead, so pointers held by a running walk stay readable until `clear`.
 */
#include "Nodes/MousePickerSystem.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/Arrow.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Services/InputServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
MousePickerSystem::MousePickerSystem(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

MousePickerSystem::~MousePickerSystem() = default;

void MousePickerSystem::setArrow(Arrow* arrow)
{
    m_arrow = arrow;
}

Arrow* MousePickerSystem::getArrow() const
{
    // The downcast relies on `setArrow` being what fills the handle, so the node behind it is an
    // Arrow; a null handle stays null through the cast.
    return static_cast<Arrow*>(m_arrow.get());
}

template <class F> bool MousePickerSystem::dispatch_(F&& offer)
{
    // The test compares before it decrements: with three entries the body sees 2, 1, 0, and with
    // none it never runs, so the unsigned index is not used after wrapping.
    for (size_t index = m_working.size(); index-- != 0;)
    {
        // A handler may have emptied the vector meanwhile.
        if (index >= m_working.size())
        {
            continue;
        }
        MousePickerTrapState* state = m_working[index];
        // The flags are read at each step, not gathered beforehand, because the handler of a
        // higher trap may have removed, left or deactivated this one.
        if (state->dead || !state->picked || !state->trap->isPickerActive())
        {
            continue;
        }
        if (offer(state->trap))
        {
            // The walk ends here even when the handle value is false: the lower traps are not
            // offered the event, yet the caller is told false.
            return m_handleValue;
        }
    }
    return false;
}

bool MousePickerSystem::handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                                       bool isDown)
{
    update(point);
    return dispatch_([&](MousePickerTrapInterface* trap)
                     { return trap->handleKeyEvent(point, key, character, isDown); });
}

bool MousePickerSystem::handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point,
                                               unsigned int button, bool isDown)
{
    update(point);
    return dispatch_([&](MousePickerTrapInterface* trap)
                     { return trap->handleMouseButtonEvent(touchId, point, button, isDown); });
}

bool MousePickerSystem::handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point,
                                                    unsigned int button, bool isDown)
{
    update(point);
    return dispatch_([&](MousePickerTrapInterface* trap)
                     { return trap->handleMouseButtonEventBegin(touchId, point, button, isDown); });
}

bool MousePickerSystem::handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point,
                                                  unsigned int button, bool isDown)
{
    // The release goes to the traps picked at the press: no picking pass.
    return dispatch_([&](MousePickerTrapInterface* trap)
                     { return trap->handleMouseButtonEventEnd(touchId, point, button, isDown); });
}

bool MousePickerSystem::handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                                        int wheel)
{
    update(point);
    return dispatch_([&](MousePickerTrapInterface* trap)
                     { return trap->handleMouseMove(touchId, point, dx, dy, wheel); });
}

void MousePickerSystem::update(const gx::vec2f& point)
{
    if (!m_arrow)
    {
        return;
    }
    // Without an input service the point is accepted unchecked. A refused point leaves the picked
    // flags as they were, so an event that follows still goes to the traps picked earlier.
    if (InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
        input != nullptr && !input->validCursorPosition(point))
    {
        return;
    }
    // `work_` calls no trap code, so the pending vector cannot change under this loop. The new
    // states land behind those already pushed and therefore count as top-most in this pass.
    for (MousePickerTrapState* state : m_pending)
    {
        work_(state);
    }
    m_pending.clear();

    // From the top down: the trap pushed last is drawn last.
    bool handled = false;
    for (size_t index = m_working.size(); index-- != 0;)
    {
        if (index >= m_working.size())
        {
            continue;
        }
        MousePickerTrapState* state = m_working[index];
        if (state->dead)
        {
            continue;
        }
        // Read again at every step: a handler may have destroyed the arrow.
        Arrow* arrow = getArrow();
        if (arrow == nullptr)
        {
            return;
        }
        MousePickerTrapInterface* trap = state->trap;
        // Say A, B and C were pushed in that order and all lie under the arrow. C answers true, so
        // B and A fail here without a `pick` call, and get a leave if they were picked. With the
        // handle value false, nothing hides anything and all three are picked. A block fails every
        // trap, which turns the pass into leaves.
        const bool pickable =
            (!handled || !m_handleValue) && !m_block && trap->isPickerActive() && trap->pick(point, arrow);
        if (pickable)
        {
            if (state->picked)
            {
                // A trap that stays picked is not entered again; the answer it gave on entering
                // keeps hiding the traps below.
                handled = state->handle;
                continue;
            }
            // Picked before its handler runs: a pass the handler runs finds it entered (its answer not
            // given yet) instead of entering it again, and a removal meanwhile sends it its leave.
            state->picked = true;
            state->handle = false;
            const bool answer = trap->onMouseEnter(point);
            // A trap that went or was left during its handler hides nothing.
            if (!state->dead && state->picked)
            {
                state->handle = answer;
                handled = answer;
            }
        }
        else if (state->picked)
        {
            // Cleared before the call, so a pass run by the leave handler does not send a second
            // leave.
            state->picked = false;
            trap->onMouseLeave();
        }
    }
}

void MousePickerSystem::clear()
{
    // The working vector must be swept before the list: the test reads each state through its
    // pointer, which would dangle once the list had freed it.
    m_working.erase(std::remove_if(m_working.begin(), m_working.end(),
                                   [](const MousePickerTrapState* state) { return state->dead; }),
                    m_working.end());
    m_states.remove_if([](const MousePickerTrapState& state) { return state.dead; });
}

void MousePickerSystem::pickTrap(const gx::vec2f& point, TVectorPickerTraps& traps)
{
    update(point);
    // This follows registration order, which may differ from the drawing order that `update` uses
    // for hiding. If `update` returned early, the flags are those of the previous pass.
    for (auto it = m_states.rbegin(); it != m_states.rend(); ++it)
    {
        if (!it->dead && it->picked)
        {
            traps.push_back(it->trap);
        }
    }
}

MousePickerTrapState* MousePickerSystem::regTrap(MousePickerTrapInterface* trap)
{
    if (trap == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("MousePickerSystem::regTrap no trap");
        return nullptr;
    }
    const uint32_t id = ++m_counter;
    // The zero generation never matches the first working vector, which is numbered 1, so a new
    // state can join it at once.
    MousePickerTrapState& state =
        m_states.emplace_back(MousePickerTrapState{trap, id, false, false, false, 0});
    m_pending.push_back(&state);
    return &state;
}

MousePickerSystem::TListTrapStates::iterator MousePickerSystem::find_(const MousePickerTrapState* state)
{
    // By address: a state the picker never made, or freed already, is not read.
    return std::find_if(m_states.begin(), m_states.end(),
                        [state](const MousePickerTrapState& held) { return &held == state; });
}

void MousePickerSystem::unregTrap(MousePickerTrapState* state)
{
    // A null state matches no element, so it ends in the log line as well.
    auto found = find_(state);
    if (found == m_states.end() || found->dead)
    {
        LOGGER_ERROR(m_serviceProvider)("MousePickerSystem::unregTrap trap not registered");
        return;
    }
    // Marked before the leave handler runs, so walks started from that handler skip the state and
    // a repeated removal is refused.
    found->dead = true;
    if (found->picked)
    {
        found->picked = false;
        found->trap->onMouseLeave();
    }
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), &*found), m_pending.end());
}

void MousePickerSystem::beginTrap()
{
    // The picked flags survive the emptying, so a trap pushed again is not entered a second time.
    m_working.clear();
    ++m_generation;
}

void MousePickerSystem::work_(MousePickerTrapState* state)
{
    // Twice in the vector, a trap would be found picked and then hidden by itself: a leave and an enter
    // at every pass, and every event offered to it twice.
    if (state->generation == m_generation)
    {
        return;
    }
    // With the generation at 5, the first push stamps 5 and a second one returns above;
    // `beginTrap` makes it 6 and the state may join again, without any stamp being reset.
    state->generation = m_generation;
    m_working.push_back(state);
}

void MousePickerSystem::updateTrap(MousePickerTrapState* state)
{
    if (state == nullptr)
    {
        return;
    }
    work_(state);
}

uint32_t MousePickerSystem::getPickerTrapCount() const
{
    return static_cast<uint32_t>(m_states.size());
}

void MousePickerSystem::handleMouseEnter(const gx::vec2f& point)
{
    update(point);
}

void MousePickerSystem::handleMouseLeave()
{
    if (!m_arrow)
    {
        return;
    }
    for (size_t index = m_working.size(); index-- != 0;)
    {
        if (index >= m_working.size())
        {
            continue;
        }
        MousePickerTrapState* state = m_working[index];
        if (state->dead || !state->picked)
        {
            continue;
        }
        state->picked = false;
        state->trap->onMouseLeave();
    }
}
} // namespace Ostrel
