/*
 * Creates the application's window and turns the messages Windows sends it into activation
 * changes, application calls and input events. The object travels as the creation parameter into
 * the window's user data, where the static procedure finds it again for later messages. Window
 * matters are dealt with first; what that step leaves with a break is offered to the input
 * handler, and what the handler declines goes to the default procedure. State kept between
 * messages (pointer inside, last position, left button held outside) makes enter, leave, release
 * and move events fit together.
 */
#include "Platform/WinApplication.h"

#include "Kernel/Platform/ApplicationInterface.h"
#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "Platform/FrameLimiter.h"

namespace Ostrel
{
// --- window
// ----------------------------------------------------------------------------------------------------

DWORD WinApplication::windowedStyle_() const
{
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (m_application != nullptr && m_application->hasMaximizeBox() == true)
    {
        style |= WS_MAXIMIZEBOX;
    }
    return style;
}

// Returns null when the class can't be registered, before a window is attempted. The resolution is
// stored first because mouse movement is later scaled against it.
HWND WinApplication::createWindow_(const std::wstring& title, const Resolution& resolution, bool fullscreen)
{
    m_windowResolution = resolution;

    ATOM atom = m_windowsLayer->registerClass(&WinApplication::staticWndProc, 0, 0, m_instance, 100,
                                              static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                                              m_windowClassName.c_str());
    if (atom == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("Can't register window class");
        return nullptr;
    }

    DWORD extendedStyle = fullscreen == true ? WS_EX_TOPMOST : 0;
    DWORD style = fullscreen == true ? WS_POPUP : windowedStyle_();
    RECT rect = calcWindowRect_(resolution, fullscreen);

    // Passing this as the last argument is what lets the WM_CREATE branch of staticWndProc bind
    // the window to the object.
    return m_windowsLayer->createWindowEx(extendedStyle, m_windowClassName.c_str(), title.c_str(), style,
                                          rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                          nullptr, nullptr, m_instance, this);
}

RECT WinApplication::calcWindowRect_(const Resolution& resolution, bool fullscreen) const
{
    RECT rect{0, 0, static_cast<LONG>(resolution.getWidth()), static_cast<LONG>(resolution.getHeight())};
    if (fullscreen == true)
    {
        return rect;
    }
    // The rectangle starts as the client area and grows by the frame and caption, so its left and
    // top become negative; the size has to be taken as a difference from here on.
    AdjustWindowRect(&rect, windowedStyle_() | WS_VISIBLE, FALSE);

    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    LONG width = rect.right - rect.left;
    LONG height = rect.bottom - rect.top;
    // Adding both edges centres the window even when the work area doesn't start at zero. With a
    // work area from 60 to 1920 and a window 1030 wide, left is (60 + 1920 - 1030) / 2 = 475.
    LONG left = (workArea.left + workArea.right - width) / 2;
    LONG top = (workArea.top + workArea.bottom - height) / 2;
    return RECT{left, top, left + width, top + height};
}

LRESULT CALLBACK WinApplication::staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    WinApplication* application = reinterpret_cast<WinApplication*>(GetWindowLongPtrW(window, GWL_USERDATA));
    // Windows sends some messages before WM_CREATE, when no object is stored yet; they must still
    // get default handling or creation fails.
    if (application == nullptr)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return application->wndProc(window, message, wParam, lParam);
}

// A return ends the message here, while a break passes it on to the input handler and then to the
// default procedure.
LRESULT WinApplication::wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // Restoring activates just the fullscreen case; in windowed mode the state is left to
        // WM_ACTIVATE.
        if (wParam == SIZE_MAXIMIZED)
        {
            setActive_(true);
        }
        else if (wParam == SIZE_MINIMIZED)
        {
            setActive_(false);
        }
        else if (wParam == SIZE_RESTORED && m_application != nullptr &&
                 m_application->getFullscreenMode() == true)
        {
            setActive_(true);
        }
        break;
    case WM_ACTIVATE:
        // The high word is non-zero for a minimized window, so a window activated while minimized
        // still counts as inactive.
        setActive_(LOWORD(wParam) != 0 && HIWORD(wParam) == 0);
        return 0;
    case WM_PAINT:
        if (m_application != nullptr && m_application->getFullscreenMode() == false)
        {
            m_application->paint();
        }
        // The break matters: the default procedure validates the painted area, without which
        // Windows would keep sending WM_PAINT.
        break;
    case WM_CLOSE:
        if (m_application != nullptr)
        {
            m_application->onClose();
        }
        // Returning here keeps the default procedure from destroying the window, so closing is
        // left to onClose.
        return 0;
    case WM_SETCURSOR:
        if (m_application != nullptr && m_application->isFocus() == true && LOWORD(lParam) == HTCLIENT &&
            m_cursorMode == false)
        {
            SetCursor(nullptr);
        }
        else
        {
            showCurrentCursor_();
            if (m_clipCursor == 1)
            {
                ClipCursor(&m_clipRect);
            }
        }
        return 0;
    case WM_GETMINMAXINFO:
    {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (info != nullptr)
        {
            info->ptMinTrackSize.x = 100;
            info->ptMinTrackSize.y = 100;
        }
        break;
    }
    case WM_DISPLAYCHANGE:
        LOGGER_WARNING(m_serviceProvider)("WinApplication::wndProc WM_DISPLAYCHANGE");
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    {
        LRESULT ignored = 0;
        // System keys are reported as ordinary ones, then still reach the default procedure, which
        // makes system commands of them. The second call to the input handler below doesn't know
        // the original message, so the key is pushed once.
        handleInputMessage_(window, message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP, wParam, lParam,
                            ignored);
        break;
    }
    case WM_SYSCOMMAND:
    {
        // The low four bits of the command are the system's own.
        WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE)
        {
            // After stop() the default procedure turns the command into WM_CLOSE, so onClose is
            // called as well.
            stop();
        }
        else if (command == SC_KEYMENU && lParam == 13)
        {
            if (m_application != nullptr)
            {
                m_application->setFullscreenMode(!m_application->getFullscreenMode());
            }
        }
        else if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
        {
            // Leaving before the default procedure keeps the screen saver or monitor power saving
            // from starting on this command.
            return 1;
        }
        break;
    }
    default:
        break;
    }

    LRESULT result = 0;
    if (handleInputMessage_(window, message, wParam, lParam, result) == true)
    {
        return result;
    }
    return m_windowsLayer->defWindowProc(window, message, wParam, lParam);
}

// Returns true when the message is consumed, with the answer in result. On false the caller goes
// to the default procedure and doesn't use result.
bool WinApplication::handleInputMessage_(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result)
{
    if (m_inputService == nullptr)
    {
        return false;
    }
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    {
        gx::vec2f position = getCursorPosition_();
        UINT virtualKey = static_cast<UINT>(wParam);
        UINT scanCode = MapVirtualKeyExW(virtualKey, 0, GetKeyboardLayout(0));
        // A key without a scan code has no character, but its event is still pushed with character
        // 0.
        wchar_t character = scanCode != 0 ? translateVirtualKey_(virtualKey, scanCode) : 0;
        m_inputService->pushKeyEvent(position, virtualKey, character, message == WM_KEYDOWN);
        result = 0;
        return true;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSEHOVER:
    {
        bool handled = false;
        handleMouseMove_(lParam, result, handled);
        return handled;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
    {
        // Both messages can report the same departure; the flag lets one leave event through for
        // each enter event.
        if (m_mouseInside == true)
        {
            m_mouseInside = false;
            m_inputService->pushMouseLeaveEvent(0, getCursorPosition_());
        }
        // A button released outside the window may never be reported to it, so the held state is
        // remembered and checked at the next move inside.
        if (GetKeyState(VK_LBUTTON) < 0)
        {
            m_leftButtonHeldOutside = true;
        }
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 0, message == WM_LBUTTONDOWN);
        result = 0;
        return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 1, message == WM_RBUTTONDOWN);
        result = 0;
        return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 2, message == WM_MBUTTONDOWN);
        result = 0;
        return true;
    case WM_MOUSEWHEEL:
    {
        // The high word is signed: 0xFF88 becomes -120 through the cast and gives -1 step, while
        // 240 gives 2.
        int wheel = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        m_inputService->pushMouseMoveEvent(0, getCursorPosition_(), 0.f, 0.f, wheel);
        result = 0;
        return true;
    }
    default:
        break;
    }
    (void)window;
    return false;
}

// Relies on the caller having checked m_inputService. Events go out in the order enter, missed
// release, move, so a listener sees the pointer inside before anything else happens there.
void WinApplication::handleMouseMove_(LPARAM lParam, LRESULT& result, bool& handled)
{
    gx::vec2f position = getCursorPosition_();
    if (m_mouseInside == false)
    {
        m_mouseInside = true;
        m_inputService->pushMouseEnterEvent(0, position);

        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(TRACKMOUSEEVENT);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_window;
        track.dwHoverTime = HOVER_DEFAULT;
        // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is requested again at every
        // entry.
        if (TrackMouseEvent(&track) == FALSE)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("_TrackMouseEvent sizeof(TRACKMOUSEEVENT), TME_LEAVE, %d, HOVER_DEFAULT",
             static_cast<int>(reinterpret_cast<intptr_t>(m_window)));
        }
    }

    if (m_leftButtonHeldOutside == true)
    {
        m_leftButtonHeldOutside = false;
        // If the button is already up, the missed release is pushed now. If it is still down, the
        // usual button message will report it.
        if (GetKeyState(VK_LBUTTON) >= 0)
        {
            m_inputService->pushMouseButtonEvent(0, position, 0, false);
        }
    }

    // Client coordinates can be negative, for example during mouse capture; the cast turns 0xFFFB
    // into -5 instead of 65531.
    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    int dx = x - m_lastMouseX;
    int dy = y - m_lastMouseY;
    // Windows also sends moves without any change of position. They push no move event, though an
    // enter or release event may already have gone out.
    if (dx == 0 && dy == 0)
    {
        handled = false;
        return;
    }

    gx::vec2f scale(1.f, 1.f);
    if (m_application != nullptr)
    {
        scale = Resolution::calcScale(m_application->getContentResolution(), m_windowResolution);
    }
    m_inputService->pushMouseMoveEvent(0, position, static_cast<float>(dx) * scale.x,
                                       static_cast<float>(dy) * scale.y, 0);
    m_lastMouseX = x;
    m_lastMouseY = y;
    result = 0;
    handled = true;
}

wchar_t WinApplication::translateVirtualKey_(UINT virtualKey, UINT scanCode) const
{
    BYTE state[256];
    if (GetKeyboardState(state) == FALSE)
    {
        return 0;
    }
    wchar_t buffer[3] = {0, 0, 0};
    int count = ToUnicodeEx(virtualKey, scanCode, state, buffer, 3, 0, GetKeyboardLayout(0));
    // Zero means no character and a negative count means a dead key; both give 0. Of a longer
    // result just the first character is used.
    if (count <= 0)
    {
        return 0;
    }
    return buffer[0];
}

void WinApplication::showCurrentCursor_()
{
    if (m_cursor == nullptr)
    {
        m_cursor = LoadCursorW(nullptr, IDC_ARROW);
    }
    SetCursor(m_cursor);
}

// WM_SIZE and WM_ACTIVATE can report the same change, so a repeated state is dropped. The new
// state is stored before the calls below, which makes a nested call with the same value return at
// once.
void WinApplication::setActive_(bool active)
{
    if (m_active == active)
    {
        return;
    }
    m_active = active;

    if (m_clipCursor == 1)
    {
        // A null rectangle frees the cursor for other programs while this one is inactive.
        ClipCursor(active == true ? &m_clipRect : nullptr);
    }

    if (active == true)
    {
        showCurrentCursor_();
    }
    else
    {
        SetCursor(nullptr);
    }

    if (m_frameLimiter != nullptr)
    {
        // The inactive period is six times the active one, which spares the processor in the
        // background.
        m_frameLimiter->setPeriod(active == true ? 16.666666f : 100.f);
    }

    gx::vec2f position = getCursorPosition_();
    if (m_inputService != nullptr)
    {
        m_inputService->pushMousePositionEvent(0, position);
    }
    if (m_application != nullptr)
    {
        m_application->onFocus(active, position);
        m_application->turnSound(active);
    }
}

// Gives client coordinates once m_window is set, and screen coordinates before that.
gx::vec2f WinApplication::getCursorPosition_() const
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (m_window != nullptr)
    {
        ScreenToClient(m_window, &point);
    }
    return gx::vec2f(static_cast<float>(point.x), static_cast<float>(point.y));
}
} // namespace Ostrel
