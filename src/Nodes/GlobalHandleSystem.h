#pragma once

#include "Nodes/GlobalHandleSystemInterface.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
class ServiceProviderInterface;

// The player's global handle system: every mouse and key event goes to every registered handler, whatever
// lies under the cursor; the answers are ignored. Mouse handlers added take part from the next `update`,
// in front of the older ones; key handlers from the next key event. A removed handler is not called
// again, even inside the dispatch that removed it; its entry goes at the next `update`.
//
// A dispatch walks by index over the entries present when it starts and reads the vector again at each
// step, so a handler that adds or removes handlers never invalidates the walk.
class GlobalHandleSystem final : public GlobalHandleSystemInterface
{
public:
    explicit GlobalHandleSystem(ServiceProviderInterface* provider);
    GlobalHandleSystem(const GlobalHandleSystem&) = delete;
    GlobalHandleSystem& operator=(const GlobalHandleSystem&) = delete;

    bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                      bool isDown) override;
    bool handleGlobalMouseButtonEventBegin(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                           bool isDown) override;
    bool handleGlobalMouseButtonEventEnd(unsigned int touchId, const gx::vec2f& point, unsigned int button,
                                         bool isDown) override;
    bool handleGlobalMouseMove(unsigned int touchId, const gx::vec2f& point, float dx, float dy,
                               int wheel) override;
    bool handleGlobalKeyEvent(const gx::vec2f& point, unsigned int key, unsigned int character,
                              bool isDown) override;

    // A null handler is logged and refused with the id 0 (no id is 0).
    uint32_t addGlobalMouseEventable(GlobalMouseHandler* handler) override;
    GlobalMouseHandler* removeGlobalMouseEventable(uint32_t id) override;
    uint32_t addGlobalKeyEventable(GlobalKeyHandler* handler) override;
    GlobalKeyHandler* removeGlobalKeyEventable(uint32_t id) override;

    void update() override;
    // Logs the kinds of handlers still registered; they stay.
    void clear() override;

private:
    template <class H> struct Entry
    {
        uint32_t id;
        H* handler;
        bool dead;
    };
    using TVectorMouse = std::vector<Entry<GlobalMouseHandler>>;
    using TVectorKey = std::vector<Entry<GlobalKeyHandler>>;

    template <class F> void dispatchMouse_(F&& call);

    ServiceProviderInterface* m_serviceProvider;
    TVectorMouse m_mouse;
    TVectorMouse m_pendingMouse;
    TVectorKey m_key;
    uint32_t m_counter = 0;
};
} // namespace Ostrel
