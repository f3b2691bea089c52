#pragma once

#include "Nodes/GlobalKeyHandler.h"
#include "Nodes/GlobalMouseHandler.h"

#include <cstdint>

namespace Ostrel
{
// The player's registry of global input handlers: it hands every input event to each registered
// handler. Ids are unique over mouse and key handlers; 0 is never an id.
class GlobalHandleSystemInterface : public GlobalMouseHandler, public GlobalKeyHandler
{
public:
    virtual uint32_t addGlobalMouseEventable(GlobalMouseHandler* handler) = 0;
    // The handler of the id, or null when the id is not registered.
    virtual GlobalMouseHandler* removeGlobalMouseEventable(uint32_t id) = 0;
    virtual uint32_t addGlobalKeyEventable(GlobalKeyHandler* handler) = 0;
    virtual GlobalKeyHandler* removeGlobalKeyEventable(uint32_t id) = 0;

    // Applies the pending additions and removals.
    virtual void update() = 0;
    // Reports handlers that are still registered when the scene changes.
    virtual void clear() = 0;

protected:
    ~GlobalHandleSystemInterface() = default;
};
} // namespace Ostrel
