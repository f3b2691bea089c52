#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/InputSystemHandler.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
class Arrow;
class MousePickerTrapInterface;

// The picker's record of one registered trap. It lives in the picker from `regTrap` until the first
// `clear` after its `unregTrap`; its address does not change meanwhile.
struct MousePickerTrapState
{
    MousePickerTrapInterface* trap;
    uint32_t id;
    bool picked;
    // The trap's answer when it was entered.
    bool handle;
    bool dead;
    // The working list the state was last put into (see `beginTrap`), so that it stands there once.
    uint32_t generation;
};

using TVectorPickerTraps = std::vector<MousePickerTrapInterface*>;

// The player's mouse picker: which traps lie under the cursor, their enter and leave, and the input events
// offered to the picked ones from the top-most down. The input operations re-pick at the event's point
// first, except `handleMouseButtonEventEnd`.
class MousePickerSystemInterface : public InputSystemHandler
{
public:
    // While set, no trap can be picked.
    virtual void setBlock(bool value) = 0;
    // What the input operations answer when a trap took the event (true at first).
    virtual void setHandleValue(bool value) = 0;
    // The arrow picking tests against; without one nothing is picked.
    virtual void setArrow(Arrow* arrow) = 0;

    // The picking pass at the point: enter and leave.
    virtual void update(const gx::vec2f& point) = 0;
    // Frees the states of unregistered traps.
    virtual void clear() = 0;
    // Re-picks at the point, then appends every picked trap, the last registered first.
    virtual void pickTrap(const gx::vec2f& point, TVectorPickerTraps& traps) = 0;

    virtual MousePickerTrapState* regTrap(MousePickerTrapInterface* trap) = 0;
    virtual void unregTrap(MousePickerTrapState* state) = 0;
    // Empties the traps offered for picking this frame; every active trap puts itself back with
    // `updateTrap` during its update, in drawing order.
    virtual void beginTrap() = 0;
    // Appends the state to the traps offered this frame, unless it stands there already (a trap
    // registered since the last picking pass joins at that pass and again at its update).
    virtual void updateTrap(MousePickerTrapState* state) = 0;
    // The states held, those of unregistered traps included until `clear`.
    virtual uint32_t getPickerTrapCount() const = 0;

    // The cursor came back into the window at the point.
    virtual void handleMouseEnter(const gx::vec2f& point) = 0;
    // The cursor left the window: every picked trap hears its leave.
    virtual void handleMouseLeave() = 0;

protected:
    ~MousePickerSystemInterface() = default;
};
} // namespace Ostrel
