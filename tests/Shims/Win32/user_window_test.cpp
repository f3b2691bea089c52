/*
 * Drives the Win32 window, message and input calls and checks their results, with SDL windows and
 * events underneath. Input enters either through Win32UserHooks as a message or key, or through
 * SDL_PushEvent as a raw event that must come out of the queue as a Windows message. A test then
 * takes messages itself with PeekMessageW, or lets pump() bring them to the window procedure and
 * reads what RecordingProcedure logged. The log is shared and already holds the creation messages
 * when makeWindow() returns, so tests that count later messages clear it first.
 */
#include "Shims/Win32/UserTestWindow.h"

#include <cstdint>

namespace Ostrel::Tests
{
namespace
{
// Takes the pump's steps one at a time (peek, translate, dispatch), so that the queue can be
// examined between them.
TEST_F(UserWindowTest, InjectedKeyDownReachesTheWindowProcedureThroughThePump)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    RecordingProcedure::log().clear();

    // 'A' pressed once: repeat count 1, scan code 0x1E, no extended, context, previous or transition bit.
    ASSERT_TRUE(Win32UserHooks::injectMessage(window, WM_KEYDOWN, 'A', 0x001E0001));
    // No window and no message range are given, so this takes whatever is first in the queue; the
    // injected key has to be that message.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_TRUE(TranslateMessage(&msg));
    DispatchMessageW(&msg);

    auto keys = RecordingProcedure::of(WM_KEYDOWN);
    // A fatal check, because the lines below index keys[0] and an empty log would be read out of
    // bounds.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].window, window);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[0].lParam, 0x001E0001);
    EXPECT_LT(GetKeyState('A'), 0) << "the key state follows the messages taken from the queue";

    // TranslateMessage put the character first in the queue.
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
    // The virtual key is the capital 'A', but the character is lower case since neither Shift nor
    // Caps Lock is on. It keeps the lParam of the key press it came from.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(L'a'));
    EXPECT_EQ(msg.lParam, 0x001E0001);

    // The release adds bit 30 (key was down) and bit 31 (key is going up) to the press: 0x001E0001
    // becomes 0xC01E0001.
    ASSERT_TRUE(Win32UserHooks::injectKey(window, 'A', false));
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
    // With bit 31 set the value may be negative in a signed, wider LPARAM, so only the low 32 bits
    // are compared, as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 0xC01E0001u);
    // GetKeyState sets the high bit of a SHORT while the key is down, so negative means pressed
    // and zero or more means released.
    EXPECT_GE(GetKeyState('A'), 0);
}

// Each SDL key event is pushed alone and taken out again before the next, so a wrong message is
// pinned to its own row.
TEST_F(UserWindowTest, SdlKeyEventsBecomeKeyMessagesPackedAsWindowsPacksThem)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // Windows gives key messages to the window with the focus. The result is the previous focus
    // window, null here as none had it; the messages this causes are then pumped and dropped.
    ASSERT_EQ(SetFocus(window), nullptr);
    pump();
    RecordingProcedure::log().clear();

    // One SDL key event on the left, then the message, virtual key and packed lParam it has to
    // become.
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        Uint8 repeat;
        Uint32 type;
        UINT message;
        WPARAM vk;
        uint32_t lParam;
    };
    // The lParam holds the repeat count in bits 0-15, the scan code in 16-23, then extended (24),
    // Alt held (29), previously down (30) and released (31). Left arrow is 0x014B0001: count 1,
    // scan code 0x4B, extended. Alt with Enter adds 0x20000000, while F10 is a system key without
    // that bit. Right Shift reports the plain VK_SHIFT, and only scan code 0x36 tells the side.
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0, SDL_KEYDOWN, WM_KEYDOWN, 'A', 0x001E0001u},
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1, SDL_KEYDOWN, WM_KEYDOWN, 'A', 0x401E0001u},
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0, SDL_KEYUP, WM_KEYUP, 'A', 0xC01E0001u},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0, SDL_KEYDOWN, WM_KEYDOWN, VK_LEFT, 0x014B0001u},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, 0, SDL_KEYDOWN, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001u},
        {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 0, SDL_KEYDOWN, WM_SYSKEYDOWN, VK_F10, 0x00440001u},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 0, SDL_KEYDOWN, WM_KEYDOWN, VK_SHIFT, 0x00360001u},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0, SDL_KEYUP, WM_KEYUP, VK_ESCAPE, 0xC0010001u},
    };
    for (const Case& c : cases)
    {
        SDL_Event event{};
        event.type = c.type;
        event.key.windowID = sdlId(window);
        event.key.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = c.repeat;
        event.key.keysym.scancode = c.scancode;
        event.key.keysym.sym = c.sym;
        event.key.keysym.mod = c.mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        MSG msg{};
        // The range keeps other kinds of message out of the comparison. Nothing is translated in
        // this loop, so no WM_CHAR is left in the queue to be taken for the next row's key.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << c.vk;
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, c.message) << c.vk;
        EXPECT_EQ(msg.wParam, c.vk);
        EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lParam) << std::hex << c.vk;
    }
    // The right Shift row has no release after it, so the key still counts as down: under its own
    // code and the common one, but not under the left one.
    EXPECT_LT(GetKeyState(VK_RSHIFT), 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LSHIFT), 0);
}

TEST_F(UserWindowTest, CreationSendsItsMessagesAndKeepsAFullPointerAsUserData)
{
    int host = 0;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // Works back from the wanted client area: the rectangle grows by the frame, and its outer size
    // is what the window is created with. WS_VISIBLE goes into the calculation only, so the window
    // itself starts hidden.
    RECT outer{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRect(&outer, style | WS_VISIBLE, FALSE));
    HWND window = makeWindow(style, outer.right - outer.left, outer.bottom - outer.top, &host);
    ASSERT_NE(window, nullptr);

    auto messages = RecordingProcedure::messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(messages[1], static_cast<UINT>(WM_CREATE));
    // The last argument of the creation call has to reach the procedure unchanged, which is how a
    // window gets hold of its owning object.
    EXPECT_EQ(RecordingProcedure::lastCreateParam(), &host);
    auto sizes = RecordingProcedure::of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_FALSE(IsWindowVisible(window));

    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    int w = 0;
    int h = 0;
    // The SDL window has the size of the client area, without the frame that the Win32 size
    // includes.
    SDL_GetWindowSize(Win32GetSDLWindow(window), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // A pointer above 4 GiB survives the round trip whole.
    const LONG_PTR pointer = static_cast<LONG_PTR>(0x00007F1234567890LL);
    // SetWindowLongPtrW returns the value it replaces: 0 the first time, the full pointer when it
    // is reset below.
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, pointer), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), pointer);
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 0), pointer);

    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), style);
    EXPECT_EQ(SetWindowLongW(window, GWL_EXSTYLE, WS_EX_TOPMOST), 0);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE), WS_EX_TOPMOST);

    // The client origin lies inside the frame.
    POINT point{0, 0};
    ASSERT_TRUE(ClientToScreen(window, &point));
    // The outer corner is at 100, 50. AdjustWindowRect moved left and top below zero by the
    // frame's thickness, so subtracting them adds the frame.
    EXPECT_EQ(point.x, 100 - outer.left);
    EXPECT_EQ(point.y, 50 - outer.top);
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
}

TEST_F(UserWindowTest, FailuresAnswerAsTheSystemDoes)
{
    // The last error is cleared first, so that a code left by an earlier call can't satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExW(0, L"NoSuchClass", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    WNDCLASSW again{};
    again.lpfnWndProc = &RecordingProcedure::procedure;
    again.lpszClassName = L"ostreltestwnd"; // class names ignore letter case
    EXPECT_EQ(RegisterClassW(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // A handle value that no creation call returned; each call below has to refuse it by its
    // return value.
    HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetWindowLongPtrW(bogus, GWLP_USERDATA), 0);
    EXPECT_FALSE(Win32UserHooks::injectMessage(bogus, WM_KEYDOWN, 'A', 0));
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, bogus, 0, 0, PM_REMOVE));
    EXPECT_FALSE(ShowWindow(bogus, SW_SHOW));
    EXPECT_EQ(SetFocus(bogus), nullptr);

    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    SetLastError(0);
    // Zero is also a valid stored value, so only the last error shows that the index was refused.
    EXPECT_EQ(GetWindowLongPtrW(window, 0), 0) << "no extra window bytes";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // A class can't be unregistered while one of its windows exists, so this has to run before the
    // window is destroyed.
    EXPECT_FALSE(UnregisterClassW(ClassName, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // The handle is dead after the first call, so a second destroy fails and no SDL window is
    // found for it.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(Win32GetSDLWindow(window), nullptr);
}

TEST_F(UserWindowTest, ShowingMinimisingAndRestoringActivateAsTheSystemDoes)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    RecordingProcedure::log().clear();

    // ShowWindow returns whether the window was visible before, not whether it succeeded: false
    // here, true for the minimise below.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    auto activations = RecordingProcedure::of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    // The low word of wParam is the activation state, the high word is non-zero when the window is
    // minimised. Minimising therefore gives WA_INACTIVE with 1 above it.
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);
    EXPECT_EQ(HIWORD(activations[0].wParam), 0);
    // The default procedure gave the activated window the focus.
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(RecordingProcedure::of(WM_SETFOCUS).size(), 1u);

    RecordingProcedure::log().clear();
    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(window));
    auto sizes = RecordingProcedure::of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    activations = RecordingProcedure::of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(HIWORD(activations[0].wParam), 1);
    EXPECT_EQ(RecordingProcedure::of(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    RecordingProcedure::log().clear();
    ShowWindow(window, SW_RESTORE);
    sizes = RecordingProcedure::of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The frame takes 6 pixels of width and 29 of height, so the 320 by 240 window reports a
    // client area of 314 by 211.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(320 - 6, 240 - 29));
    activations = RecordingProcedure::of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);

    // Moving and sizing through SetWindowPos report the new client area.
    RecordingProcedure::log().clear();
    // HWND_TOPMOST has to show up as WS_EX_TOPMOST in the extended style, and SWP_NOACTIVATE is
    // why no WM_ACTIVATE is expected below.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 800, 600, SWP_NOACTIVATE | SWP_FRAMECHANGED));
    EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    sizes = RecordingProcedure::of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(800 - 6, 600 - 29));
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    EXPECT_EQ(RecordingProcedure::of(WM_ACTIVATE).size(), 0u);

    // A visible window asks to be painted until the default procedure validates it.
    pump();
    EXPECT_GE(RecordingProcedure::of(WM_PAINT).size(), 1u);
    MSG msg{};
    // Taking WM_PAINT from the queue doesn't end it; only validating the window does. An empty
    // queue here shows that the paint was completed.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The close travels as WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY, each brought about by
// the handling of the one before.
TEST_F(UserWindowTest, ClosingTheWindowGoesThroughTheSystemCommandAndTheDefaultProcedure)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    RecordingProcedure::log().clear();

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = sdlId(window);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    pump();

    auto messages = RecordingProcedure::messages();
    // Index of the first such message in the log, or -1 when there is none. Once WM_SYSCOMMAND is
    // known to be present, each "greater than" check also proves that the later message arrived.
    auto position = [&](UINT message)
    {
        for (size_t i = 0; i != messages.size(); ++i)
        {
            if (messages[i] == message)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_GE(position(WM_SYSCOMMAND), 0);
    EXPECT_EQ(RecordingProcedure::of(WM_SYSCOMMAND)[0].wParam, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_GT(position(WM_CLOSE), position(WM_SYSCOMMAND));
    EXPECT_GT(position(WM_DESTROY), position(WM_CLOSE));
    EXPECT_GT(position(WM_NCDESTROY), position(WM_DESTROY));
    EXPECT_FALSE(IsWindow(window));

    PostQuitMessage(3);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // WM_QUIT is handed out once per PostQuitMessage; a second one would end a later loop too.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserWindowTest, AQuitEventIsACloseRequestOfTheMainWindow)
{
    // Without a window the request has nowhere to go.
    HWND gone = makeWindow();
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    pump();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(pump(), 0);

    HWND main = makeWindow();
    HWND other = makeWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(other, nullptr);
    RecordingProcedure::log().clear();
    // SDL_PushEvent copies the event, so the same object can be pushed again. The window destroyed
    // above no longer counts, and the role of main window falls to the next one made.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    pump();

    // The first window made is the main one: it is closed as its close button closes it.
    const std::vector<Received> commands = RecordingProcedure::of(WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, main);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_EQ(RecordingProcedure::of(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(IsWindow(other));
}

TEST_F(UserWindowTest, AltAndEnterReachTheWindowAsTheMenuKeyCommand)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    RecordingProcedure::log().clear();

    // Alt goes down first, then Enter with Alt held. Both arrive as WM_SYSKEYDOWN, but only Enter
    // has a character: WM_SYSCHAR with '\r', which the default procedure turns into SC_KEYMENU
    // carrying that character, 13, in lParam.
    ASSERT_TRUE(Win32UserHooks::injectKey(window, VK_MENU, true, true));
    ASSERT_TRUE(Win32UserHooks::injectKey(window, VK_RETURN, true, true));
    pump();

    auto keys = RecordingProcedure::of(WM_SYSKEYDOWN);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_NE(keys[1].lParam & (1 << 29), 0);
    auto chars = RecordingProcedure::of(WM_SYSCHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(L'\r'));
    auto commands = RecordingProcedure::of(WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_KEYMENU));
    EXPECT_EQ(commands[0].lParam, 13);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(UserWindowTest, MouseEventsCarryClientPositionsButtonsAndWheelNotches)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    pump();
    RecordingProcedure::log().clear();

    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = sdlId(window);
    event.motion.x = 30;
    event.motion.y = 40;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // SDL_Event is a union, so it is reset before another member is used; otherwise bytes of the
    // motion event would be read as button fields.
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = sdlId(window);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 2; // no double clicks without CS_DBLCLKS
    event.button.x = 31;
    event.button.y = 41;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = SDL_Event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = sdlId(window);
    event.wheel.y = 2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event.wheel.y = -1;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    pump();

    auto cursors = RecordingProcedure::of(WM_SETCURSOR);
    ASSERT_GE(cursors.size(), 1u);
    EXPECT_EQ(LOWORD(cursors[0].lParam), HTCLIENT);
    auto moves = RecordingProcedure::of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(30, 40));
    auto downs = RecordingProcedure::of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(31, 41));
    EXPECT_TRUE(RecordingProcedure::of(WM_LBUTTONDBLCLK).empty());
    // No release was pushed, so the left button stays down, and the wheel messages after it carry
    // MK_LBUTTON in their low word.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    auto wheels = RecordingProcedure::of(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 2u);
    // One notch is WHEEL_DELTA, 120: two notches up give 240 and one down gives -120.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 240);
    EXPECT_EQ(LOWORD(wheels[0].wParam), MK_LBUTTON);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -120);

    // The cursor position follows the mouse, in screen coordinates.
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    ASSERT_TRUE(ScreenToClient(window, &cursor));
    // The button press at 31, 41 came after the move to 30, 40, so it sets the final position.
    EXPECT_EQ(cursor.x, 31);
    EXPECT_EQ(cursor.y, 41);

    // Leave tracking: a bad record size is refused; leaving the window reports WM_MOUSELEAVE once.
    TRACKMOUSEEVENT track{16, TME_LEAVE, window, HOVER_DEFAULT};
    // The record takes 16 bytes with 4-byte handles and 24 with 8-byte ones, so 16 is a wrong size
    // only in the second case.
    if (sizeof(TRACKMOUSEEVENT) != 16)
    {
        SetLastError(0);
        EXPECT_FALSE(TrackMouseEvent(&track));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    track.cbSize = sizeof(TRACKMOUSEEVENT);
    ASSERT_TRUE(_TrackMouseEvent(&track));
    event = SDL_Event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_LEAVE;
    event.window.windowID = sdlId(window);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The same leave event twice: a tracking request is used up by the first WM_MOUSELEAVE, so the
    // second event must report nothing.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    pump();
    EXPECT_EQ(RecordingProcedure::of(WM_MOUSELEAVE).size(), 1u);
}
} // namespace
} // namespace Ostrel::Tests
