#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/InputSystemHandler.h"

struct _object;
using PyObject = _object;

namespace Ostrel
{
class Arrow;
class Eventable;

// What the mouse picker needs of a pick target (a trap): the input operations, offered while the trap is
// picked; the test of whether it lies under the arrow; enter and leave; and what its script handlers get.
class MousePickerTrapInterface : public InputSystemHandler
{
public:
    // Whether the trap lies under the arrow standing at the point.
    virtual bool pick(const gx::vec2f& point, Arrow* arrow) = 0;
    // The cursor entered the trap; the answer hides the traps below it from picking while it stays true.
    virtual bool onMouseEnter(const gx::vec2f& point) = 0;
    virtual void onMouseLeave() = 0;

    // The script object passed first to the handlers (borrowed; null when there is none).
    virtual PyObject* getPickerEmbed() = 0;
    // The table holding the trap's handlers.
    virtual Eventable* getPickerEventable() = 0;
    // Only an active trap is picked and offered events.
    virtual bool isPickerActive() const = 0;

protected:
    ~MousePickerTrapInterface() = default;
};
} // namespace Ostrel
