/*
 * Queues input events as they are pushed and delivers them in arrival order when update runs. A
 * push checks the code and stores a record; update swaps the queue out, applies each event to the
 * key, button and cursor state, and calls the application where the kind has a handler. Points
 * arrive in window coordinates and become content coordinates only on delivery, by a conversion
 * that follows window resolution notifications. State queries therefore answer for events already
 * delivered, not for those still waiting. initialize needs the notification service, and finalize
 * has to run while that service still exists.
 */
#include "Kernel/Platform/ApplicationInterface.h"
#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Ostrel
{
namespace
{
// Sizes the state array and bounds the codes, so 0 to 255 are valid. update indexes the array
// without a check and relies on pushKeyEvent having refused anything larger.
constexpr unsigned KeyCount = 256;
constexpr unsigned ButtonCount = 3;
// A starting capacity, not a limit: the seventeenth event of a frame makes the lists grow.
constexpr size_t QueueReserve = 16;

enum EventKind : uint8_t
{
    EVENT_KEY = 0,
    EVENT_MOUSE_BUTTON = 1,
    EVENT_MOUSE_MOVE = 2,
    EVENT_MOUSE_POSITION = 3,
    EVENT_MOUSE_ENTER = 4,
    EVENT_MOUSE_LEAVE = 5
};

struct KeyRecord
{
    gx::vec2f point;
    unsigned code;
    unsigned character;
    bool isDown;
};

struct MouseButtonRecord
{
    unsigned touchId;
    gx::vec2f point;
    unsigned button;
    bool isDown;
};

struct MouseMoveRecord
{
    unsigned touchId;
    gx::vec2f point;
    float dx;
    float dy;
    int wheel;
};

// Shared by the position, enter and leave kinds.
struct MousePositionRecord
{
    unsigned touchId;
    gx::vec2f point;
};

// The kinds in arrival order and one record list per shape.
struct EventQueue
{
    // Each kind here needs exactly one record in the list of its shape. Key, move, key is stored
    // as kinds 0, 2, 0 with two entries in keys and one in moves.
    std::vector<uint8_t> kinds;
    std::vector<KeyRecord> keys;
    std::vector<MouseButtonRecord> buttons;
    std::vector<MouseMoveRecord> moves;
    std::vector<MousePositionRecord> positions;

    void reserve(size_t count)
    {
        kinds.reserve(count);
        keys.reserve(count);
        buttons.reserve(count);
        moves.reserve(count);
        positions.reserve(count);
    }

    // Clearing a vector keeps its capacity, so later frames reuse the memory.
    void clear()
    {
        kinds.clear();
        keys.clear();
        buttons.clear();
        moves.clear();
        positions.clear();
    }

    // Exchanges the buffers of the vectors, so no record is copied however long the queue is.
    void swap(EventQueue& other)
    {
        kinds.swap(other.kinds);
        keys.swap(other.keys);
        buttons.swap(other.buttons);
        moves.swap(other.moves);
        positions.swap(other.positions);
    }
};

class InputEngine final : public ServiceBase<InputServiceInterface>
{
public:
    // The arrays have no initializer of their own; filling them here makes queries before
    // initialize answer "not down".
    InputEngine()
    {
        std::fill(std::begin(m_keyState), std::end(m_keyState), 0);
        std::fill(std::begin(m_buttonState), std::end(m_buttonState), 0);
    }

    // Covers an owner that did not call finalize. After an earlier finalize the observer is null,
    // so nothing is removed twice.
    ~InputEngine() { finalize(); }

    bool initialize() override
    {
        auto* notifications = getService<NotificationServiceInterface>(m_serviceProvider);
        if (notifications == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::initialize not found NotificationService");
            return false;
        }
        // A second initialize without a finalize keeps the observer already registered, so one
        // resolution change is not handled twice.
        if (m_resolutionObserver == nullptr)
        {
            m_resolutionObserver = new GeneratorObserverMethod<void (InputEngine::*)(bool, Resolution)>(
                this, &InputEngine::onResolutionChange_);
            notifications->addObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, m_resolutionObserver);
            m_notifications = notifications;
        }
        // Keys held before a restart count as up again. Events already queued are kept and come
        // with the next update.
        std::fill(std::begin(m_keyState), std::end(m_keyState), 0);
        std::fill(std::begin(m_buttonState), std::end(m_buttonState), 0);
        m_queue.reserve(QueueReserve);
        m_drain.reserve(QueueReserve);
        return true;
    }

    void finalize() override
    {
        // Uses the service remembered at registration, so the removal goes to the same object that
        // received the observer.
        if (m_resolutionObserver != nullptr)
        {
            // The notification service destroys the observer.
            m_notifications->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, m_resolutionObserver);
            m_resolutionObserver = nullptr;
            m_notifications = nullptr;
        }
        // The record lists go with the kinds, so that a later drain never pairs a kind with a stale record.
        m_queue.clear();
        m_drain.clear();
    }

    void update() override
    {
        if (m_draining)
        {
            // A handler asked for a drain while one runs: the running one delivers in order, and what was
            // queued meanwhile waits for the next frame.
            return;
        }
        // Events queued from inside a handler go to the emptied queue and wait for the next update, so
        // the records read here never move under the reader.
        m_queue.swap(m_drain);
        m_draining = true;

        // Looked up once per update. Without an application, the states, the cursor and the
        // position providers are still updated; only the application calls are skipped.
        ApplicationInterface* application = getService<ApplicationInterface>(m_serviceProvider);
        // One read position per record list. For the kinds key, move, key the walk reads keys[0],
        // moves[0], keys[1], which restores the arrival order across the lists.
        size_t key = 0;
        size_t button = 0;
        size_t move = 0;
        size_t position = 0;
        // Indexes, not iterators: a handler that finalizes the service empties the lists under the walk.
        for (size_t index = 0; index < m_drain.kinds.size(); ++index)
        {
            switch (m_drain.kinds[index])
            {
            case EVENT_KEY:
            {
                const KeyRecord& record = m_drain.keys[key++];
                uint8_t state = record.isDown ? 1 : 0;
                // With the state at 0, a first key-down sets 1 and is delivered; a second finds 1
                // and is dropped, without moving the cursor. The read position has already
                // advanced, so the next key event still gets its own record.
                if (m_keyState[record.code] == state)
                {
                    // A repeated key-down, or a key-up of a key that is not down.
                    break;
                }
                // State and cursor change before the application is called, so a handler that asks
                // isKeyDown gets the new answer.
                m_keyState[record.code] = state;
                moveCursor_(record.point);
                if (application != nullptr)
                {
                    application->onKeyEvent(m_cursorPosition, record.code, record.character, record.isDown);
                }
                break;
            }
            case EVENT_MOUSE_BUTTON:
            {
                const MouseButtonRecord& record = m_drain.buttons[button++];
                // Unlike keys, buttons are not filtered: a repeated press or release is delivered
                // again.
                m_buttonState[record.button] = record.isDown ? 1 : 0;
                moveCursor_(record.point);
                if (application != nullptr)
                {
                    application->onMouseButtonEvent(record.touchId, m_cursorPosition, record.button,
                                                    record.isDown);
                }
                break;
            }
            case EVENT_MOUSE_MOVE:
            {
                const MouseMoveRecord& record = m_drain.moves[move++];
                // Only the point is converted; dx, dy and wheel go to the application as they were
                // pushed.
                moveCursor_(record.point);
                if (application != nullptr)
                {
                    application->onMouseMove(record.touchId, m_cursorPosition, record.dx, record.dy,
                                             record.wheel);
                }
                break;
            }
            case EVENT_MOUSE_POSITION:
            {
                const MousePositionRecord& record = m_drain.positions[position++];
                // This kind has no application call. Its effect is the new cursor position and the
                // notice to the providers.
                moveCursor_(record.point);
                break;
            }
            case EVENT_MOUSE_ENTER:
            {
                const MousePositionRecord& record = m_drain.positions[position++];
                moveCursor_(record.point);
                if (application != nullptr)
                {
                    application->onAppMouseEnter(m_cursorPosition);
                }
                break;
            }
            case EVENT_MOUSE_LEAVE:
            {
                const MousePositionRecord& record = m_drain.positions[position++];
                moveCursor_(record.point);
                if (application != nullptr)
                {
                    application->onAppMouseLeave();
                }
                break;
            }
            default:
                break;
            }
        }

        // This list becomes the push queue at the next swap, so it has to be empty or its events
        // would be delivered again.
        m_drain.clear();
        m_draining = false;
    }

    bool isKeyDown(unsigned keyCode) const override
    {
        if (keyCode >= KeyCount)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::isKeyDown invalid key code %u", keyCode);
            return false;
        }
        return m_keyState[keyCode] == 1;
    }

    // Either of two key codes satisfies a modifier: code 160 or 161 being down is enough for
    // KM_SHIFT. An unknown modifier gives false without an error line.
    bool isModifierDown(unsigned modifier) const override
    {
        switch (modifier)
        {
        case KM_CTRL:
            return isKeyDown(162) || isKeyDown(163);
        case KM_SHIFT:
            return isKeyDown(160) || isKeyDown(161);
        case KM_ALT:
            return isKeyDown(164) || isKeyDown(165);
        default:
            return false;
        }
    }

    bool isAnyMouseButtonDown() const override
    {
        return std::any_of(std::begin(m_buttonState), std::end(m_buttonState),
                           [](uint8_t state) { return state != 0; });
    }

    bool isMouseButtonDown(unsigned button) const override
    {
        if (button >= ButtonCount)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::isMouseButtonDown invalid button %u", button);
            return false;
        }
        return m_buttonState[button] != 0;
    }

    // Takes a window point and acts at once, bypassing the queue. getCursorPosition then returns
    // the converted point, which can differ from the one passed in.
    void setCursorPosition(const gx::vec2f& point) override { moveCursor_(point); }

    // The reference follows the live cursor, so a caller that needs the old position after the
    // next event has to copy it.
    const gx::vec2f& getCursorPosition() const override { return m_cursorPosition; }

    // The inverse of toContent_, from content to window coordinates. The division relies on
    // onResolutionChange_ storing only scales made from positive sizes.
    gx::vec2f calcCursorPosition(const gx::vec2f& point) const override
    {
        return gx::vec2f((point.x - m_offset.x) / m_scale.x + m_renderViewport.begin.x,
                         (point.y - m_offset.y) / m_scale.y + m_renderViewport.begin.y);
    }

    // Both edges count as inside: with a content width of 800, x = 800 passes. Until a resolution
    // change has been handled the size is 0 by 0, and only the point (0, 0) passes.
    bool validCursorPosition(const gx::vec2f& point) const override
    {
        return point.x >= 0.f && point.x <= m_contentWidth && point.y >= 0.f && point.y <= m_contentHeight;
    }

    // The pointer is not owned and must be removed before the provider is destroyed. Duplicates
    // are not detected: a provider added twice is told twice and needs two removals.
    void addMousePositionProvider(InputMousePositionProvider* provider) override
    {
        m_providers.push_back(provider);
    }

    void removeMousePositionProvider(InputMousePositionProvider* provider) override
    {
        auto found = std::find(m_providers.begin(), m_providers.end(), provider);
        if (found == m_providers.end())
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::removeMousePositionProvider not found provider");
            return;
        }
        m_providers.erase(found);
    }

    // The point is stored unconverted, so a resolution change before the next update also affects
    // events already waiting.
    void pushKeyEvent(const gx::vec2f& point, unsigned keyCode, unsigned character, bool isDown) override
    {
        if (keyCode >= KeyCount)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::pushKeyEvent invalid key code %u", keyCode);
            return;
        }
        m_queue.kinds.push_back(EVENT_KEY);
        m_queue.keys.push_back(KeyRecord{point, keyCode, character, isDown});
    }

    void pushMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override
    {
        if (button >= ButtonCount)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::pushMouseButtonEvent invalid button %u", button);
            return;
        }
        m_queue.kinds.push_back(EVENT_MOUSE_BUTTON);
        m_queue.buttons.push_back(MouseButtonRecord{touchId, point, button, isDown});
    }

    void pushMouseMoveEvent(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override
    {
        m_queue.kinds.push_back(EVENT_MOUSE_MOVE);
        m_queue.moves.push_back(MouseMoveRecord{touchId, point, dx, dy, wheel});
    }

    void pushMousePositionEvent(unsigned touchId, const gx::vec2f& point) override
    {
        pushPosition_(EVENT_MOUSE_POSITION, touchId, point);
    }

    void pushMouseEnterEvent(unsigned touchId, const gx::vec2f& point) override
    {
        pushPosition_(EVENT_MOUSE_ENTER, touchId, point);
    }

    void pushMouseLeaveEvent(unsigned touchId, const gx::vec2f& point) override
    {
        pushPosition_(EVENT_MOUSE_LEAVE, touchId, point);
    }

private:
    void pushPosition_(EventKind kind, unsigned touchId, const gx::vec2f& point)
    {
        m_queue.kinds.push_back(kind);
        m_queue.positions.push_back(MousePositionRecord{touchId, point});
    }

    // With a render viewport starting at x = 100, scale 0.5 and offset 10, window x = 300 becomes
    // (300 - 100) * 0.5 + 10 = 110; calcCursorPosition turns 110 back into 300.
    gx::vec2f toContent_(const gx::vec2f& point) const
    {
        return gx::vec2f((point.x - m_renderViewport.begin.x) * m_scale.x + m_offset.x,
                         (point.y - m_renderViewport.begin.y) * m_scale.y + m_offset.y);
    }

    // Converts a window point, stores it and tells the providers in registration order. A provider may
    // add or remove providers while it is told.
    void moveCursor_(const gx::vec2f& point)
    {
        m_cursorPosition = toContent_(point);
        // The size is read again at each step, so a provider appended during the walk is told in
        // the same walk, and a reallocation of the list does no harm.
        for (size_t index = 0; index < m_providers.size(); ++index)
        {
            m_providers[index]->onMousePositionChange(m_cursorPosition);
        }
    }

    void onResolutionChange_(bool fullscreen, Resolution resolution)
    {
        (void)fullscreen;
        (void)resolution;
        ApplicationInterface* application = getService<ApplicationInterface>(m_serviceProvider);
        if (application == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("InputEngine::onResolutionChange not found ApplicationService");
            return;
        }
        Resolution content = application->getContentResolution();
        // The content size is taken before the viewport check, so validCursorPosition follows it
        // even when the conversion is kept.
        m_contentWidth = static_cast<float>(content.getWidth());
        m_contentHeight = static_cast<float>(content.getHeight());

        Viewport renderViewport = application->getRenderViewport();
        float aspect = 0.f;
        Viewport gameViewport;
        application->getGameViewport(aspect, gameViewport);

        float renderWidth = renderViewport.getWidth();
        float renderHeight = renderViewport.getHeight();
        float gameWidth = gameViewport.getWidth();
        float gameHeight = gameViewport.getHeight();
        // Written as a negated test so that a NaN size is refused too. A zero render size would
        // divide by zero below, and a zero game size would do so in calcCursorPosition.
        if (!(renderWidth > 0.f && renderHeight > 0.f && gameWidth > 0.f && gameHeight > 0.f))
        {
            // A minimised window has an empty render viewport: the conversion in place stays until the
            // window has an area again.
            LOGGER_WARNING(m_serviceProvider)
            ("InputEngine::onResolutionChange empty viewport render %gx%g game %gx%g, conversion kept",
             renderWidth, renderHeight, gameWidth, gameHeight);
            return;
        }
        m_renderViewport = renderViewport;
        m_offset = gameViewport.begin;
        // A game viewport 800 wide over a render viewport 1600 wide gives 0.5: two window units
        // make one content unit.
        m_scale = gx::vec2f(gameWidth / renderWidth, gameHeight / renderHeight);
    }

    NotificationServiceInterface* m_notifications = nullptr;
    Observer* m_resolutionObserver = nullptr;
    gx::vec2f m_cursorPosition;
    float m_contentWidth = 0.f;
    float m_contentHeight = 0.f;
    std::vector<InputMousePositionProvider*> m_providers;
    EventQueue m_queue;
    EventQueue m_drain;
    bool m_draining = false;
    // 1 is down and 0 is up; isKeyDown compares with 1.
    uint8_t m_keyState[KeyCount];
    uint8_t m_buttonState[ButtonCount];
    gx::vec2f m_scale = gx::vec2f(1.f, 1.f);
    gx::vec2f m_offset;
    Viewport m_renderViewport;
};
} // namespace

bool createInputEngine(InputServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new InputEngine();
    return true;
}

// Accepts only a service from createInputEngine, because the cast is unchecked. The destructor
// runs finalize, so the notification service must still exist if the observer is registered.
void destroyInputEngine(InputServiceInterface* service)
{
    delete static_cast<InputEngine*>(service);
}
} // namespace Ostrel
