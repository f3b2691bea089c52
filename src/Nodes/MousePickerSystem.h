#pragma once

#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/NodeWeak.h"

#include <cstdint>
#include <list>
#include <vector>

namespace Ostrel
{
class ServiceProviderInterface;

// The mouse picker the player owns. The trap states live in a list, so their addresses stay valid while
// traps come and go; the pending vector holds the states registered since the last picking pass, the
// working vector those offered for picking this frame, the top-most last.
//
// Every walk over the working vector runs by index over the entries present when it starts, and reads the
// vector again at each step: a trap's handler may register, remove or push traps, or run another picking
// pass, without invalidating the walk. States are freed only by `clear`, which the player calls between
// frames.
class MousePickerSystem final : public MousePickerSystemInterface
{
public:
    explicit MousePickerSystem(ServiceProviderInterface* provider);
    ~MousePickerSystem();
    MousePickerSystem(const MousePickerSystem&) = delete;
    MousePickerSystem& operator=(const MousePickerSystem&) = delete;

    bool handleKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                        bool isDown) override;
    bool handleMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                bool isDown) override;
    bool handleMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                     bool isDown) override;
    bool handleMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                   bool isDown) override;
    bool handleMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                         int wheel) override;

    void setBlock(bool value) override { m_block = value; }
    void setHandleValue(bool value) override { m_handleValue = value; }
    // Kept through a weak handle: an arrow destroyed meanwhile means no arrow.
    void setArrow(Arrow* arrow) override;
    Arrow* getArrow() const;

    void update(const gx::vec2f& point) override;
    void clear() override;
    void pickTrap(const gx::vec2f& point, TVectorPickerTraps& traps) override;

    MousePickerTrapState* regTrap(MousePickerTrapInterface* trap) override;
    // A state the picker does not hold (or holds dead already) is logged and left alone.
    void unregTrap(MousePickerTrapState* state) override;
    void beginTrap() override;
    void updateTrap(MousePickerTrapState* state) override;
    uint32_t getPickerTrapCount() const override;

    void handleMouseEnter(const gx::vec2f& point) override;
    void handleMouseLeave() override;

private:
    using TListTrapStates = std::list<MousePickerTrapState>;
    using TVectorTrapStates = std::vector<MousePickerTrapState*>;

    // Offers the event to the live, picked, active traps from the top down until one takes it; the answer
    // is the handle value when one did.
    template <class F> bool dispatch_(F&& offer);
    TListTrapStates::iterator find_(const MousePickerTrapState* state);
    // Appends the state to the working vector unless it stands there already.
    void work_(MousePickerTrapState* state);

    ServiceProviderInterface* m_serviceProvider;
    uint32_t m_counter = 0;
    bool m_block = false;
    bool m_handleValue = true;
    NodeWeak m_arrow;
    // Counts the working vectors: each `beginTrap` starts a new one.
    uint32_t m_generation = 1;
    TListTrapStates m_states;
    TVectorTrapStates m_pending;
    TVectorTrapStates m_working;
};
} // namespace Ostrel
