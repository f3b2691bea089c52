#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Told every new cursor position, in content coordinates (the arrow follows the cursor this way).
class InputMousePositionProvider
{
public:
    virtual void onMousePositionChange(const gx::vec2f& position) = 0;

protected:
    ~InputMousePositionProvider() = default;
};

// Modifier kinds of isModifierDown.
enum InputModifier : unsigned
{
    KM_CTRL = 0,
    KM_SHIFT = 1,
    KM_ALT = 2
};

// Keyboard and mouse input, registered as "InputService". Events are queued with positions in window
// client pixels and drained once a frame by update, which keeps the key and button state, converts every
// position to content coordinates, moves the cursor, tells the mouse-position providers and hands the
// event to "ApplicationService". Key codes are virtual-key codes below 256, buttons 0 (left), 1 (right)
// and 2 (middle); anything else is refused.
class InputServiceInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    virtual void finalize() = 0;

    virtual void update() = 0;

    virtual bool isKeyDown(unsigned keyCode) const = 0;
    virtual bool isModifierDown(unsigned modifier) const = 0;
    virtual bool isAnyMouseButtonDown() const = 0;
    virtual bool isMouseButtonDown(unsigned button) const = 0;

    // Converts a window point, stores it as the cursor position and tells the providers; nothing is
    // queued and the application is not told.
    virtual void setCursorPosition(const gx::vec2f& point) = 0;
    virtual const gx::vec2f& getCursorPosition() const = 0;
    // Content point to window point: the inverse of the conversion update applies.
    virtual gx::vec2f calcCursorPosition(const gx::vec2f& point) const = 0;
    // 0 <= x <= content width and 0 <= y <= content height.
    virtual bool validCursorPosition(const gx::vec2f& point) const = 0;

    virtual void addMousePositionProvider(InputMousePositionProvider* provider) = 0;
    // Removes the first occurrence.
    virtual void removeMousePositionProvider(InputMousePositionProvider* provider) = 0;

    virtual void pushKeyEvent(const gx::vec2f& point, unsigned keyCode, unsigned character, bool isDown) = 0;
    virtual void pushMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button,
                                      bool isDown) = 0;
    virtual void pushMouseMoveEvent(unsigned touchId, const gx::vec2f& point, float dx, float dy,
                                    int wheel) = 0;
    virtual void pushMousePositionEvent(unsigned touchId, const gx::vec2f& point) = 0;
    virtual void pushMouseEnterEvent(unsigned touchId, const gx::vec2f& point) = 0;
    virtual void pushMouseLeaveEvent(unsigned touchId, const gx::vec2f& point) = 0;

protected:
    ~InputServiceInterface() = default;
};

OSTREL_SERVICE_KEY(InputServiceInterface, "InputService");

bool createInputEngine(InputServiceInterface** out);
void destroyInputEngine(InputServiceInterface* service);
} // namespace Ostrel
