#pragma once

#include "Kernel/Platform/ApplicationInterface.h"
#include "Services/InputServiceInterface.h"

#include <variant>
#include <vector>

namespace Ostrel::Bench
{
// One vector of variant records, walked with a visitor and cleared.
class VariantInputQueue
{
public:
    // Queues the benchmark's 64 events and drains them to the application.
    void frame(ApplicationInterface& application, InputMousePositionProvider& provider);

private:
    struct KeyEvent
    {
        gx::vec2f point;
        unsigned code, character;
        bool down;
    };
    struct ButtonEvent
    {
        gx::vec2f point;
        unsigned button;
        bool down;
    };
    struct MoveEvent
    {
        gx::vec2f point;
        float dx, dy;
        int wheel;
    };
    struct EnterEvent
    {
        gx::vec2f point;
    };
    struct LeaveEvent
    {
        gx::vec2f point;
    };
    using Event = std::variant<KeyEvent, ButtonEvent, MoveEvent, EnterEvent, LeaveEvent>;

    std::vector<Event> m_queue;
    unsigned char m_keys[256] = {};
    unsigned char m_buttons[3] = {};
};
} // namespace Ostrel::Bench
