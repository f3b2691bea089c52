/*
 * Fills a vector with a fixed mix of input events, then replays them in order, giving each
 * converted point to the position provider before the application.
 */
#include "Services/input_bench_loop.h"

#include <type_traits>

namespace Ostrel::Bench
{
void VariantInputQueue::frame(ApplicationInterface& application, InputMousePositionProvider& provider)
{
    for (unsigned index = 0; index != 8; ++index)
    {
        gx::vec2f point(100.f + float(index), 200.f);
        m_queue.push_back(EnterEvent{point});
        m_queue.push_back(MoveEvent{point, 1.f, 2.f, 0});
        m_queue.push_back(ButtonEvent{point, index % 3, true});
        m_queue.push_back(KeyEvent{point, 65 + index, 97 + index, true});
        m_queue.push_back(MoveEvent{point, 0.f, 0.f, 1});
        // Released in the round that pressed it, so each key flag is back at zero for the next
        // frame's presses.
        m_queue.push_back(KeyEvent{point, 65 + index, 0, false});
        m_queue.push_back(ButtonEvent{point, index % 3, false});
        m_queue.push_back(LeaveEvent{point});
    }
    for (const Event& event : m_queue)
    {
        std::visit(
            [&](const auto& e)
            {
                using T = std::decay_t<decltype(e)>;
                // The 800 x 600 picture starts 80 pixels in, and 1024 / 800 = 768 / 600 = 1.28:
                // point (100, 200) becomes (25.6, 256).
                gx::vec2f cursor((e.point.x - 80.f) * 1.28f, e.point.y * 1.28f);
                provider.onMousePositionChange(cursor);
                if constexpr (std::is_same_v<T, KeyEvent>)
                {
                    // Drops events that leave the key's state unchanged; codes must stay below
                    // 256, as 65 to 72 do.
                    if (m_keys[e.code] != e.down)
                    {
                        m_keys[e.code] = e.down;
                        application.onKeyEvent(cursor, e.code, e.character, e.down);
                    }
                }
                else if constexpr (std::is_same_v<T, ButtonEvent>)
                {
                    m_buttons[e.button] = e.down;
                    application.onMouseButtonEvent(0, cursor, e.button, e.down);
                }
                else if constexpr (std::is_same_v<T, MoveEvent>)
                {
                    application.onMouseMove(0, cursor, e.dx, e.dy, e.wheel);
                }
                else if constexpr (std::is_same_v<T, EnterEvent>)
                {
                    application.onAppMouseEnter(cursor);
                }
                else
                {
                    application.onAppMouseLeave();
                }
            },
            event);
    }
    // Keeps the capacity, so later frames of 64 records push without allocating.
    m_queue.clear();
}
} // namespace Ostrel::Bench
