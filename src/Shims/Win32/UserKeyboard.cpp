// Virtual keys, scan codes and the keyboard state. Keys are mapped by their position (SDL scan codes) to
// the virtual keys and set-1 scan codes of a US keyboard; letters and digits follow the layout's key codes,
// as Windows' virtual keys do. Characters are those of the US layout.

#include "Shims/Win32/UserInternal.h"

namespace
{
// Maps SDL keys to virtual keys, scan codes and characters through one table that the lookups
// search from the top. Key events enter by keyFromSDL. When the message queue hands out a message
// for good, trackKeyState records it in the shared key array, which GetKeyState, GetKeyboardState
// and mouseKeyFlags read, so they show the keyboard as of the messages taken. GetAsyncKeyState
// asks SDL instead. ToUnicodeEx works purely from the key array its caller passes.
struct KeyEntry
{
    // Position of the key, and also the index into SDL's keyboard state array.
    SDL_Scancode sdl;
    // Shift, Control and Alt carry the generic code on both sides; the SDL position, the scan code
    // and the extended flag tell left from right.
    UINT vk;
    UINT scan;
    // Separates keys that share a scan code: 0x1C is Enter without it and keypad Enter with it.
    bool extended;
    // 0 when the key makes no character, and then `shifted` is 0 too.
    wchar_t normal;
    wchar_t shifted;
};

// clang-format off
const KeyEntry Keys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false, L'a', L'A'}, {SDL_SCANCODE_B, 'B', 0x30, false, L'b', L'B'},
    {SDL_SCANCODE_C, 'C', 0x2E, false, L'c', L'C'}, {SDL_SCANCODE_D, 'D', 0x20, false, L'd', L'D'},
    {SDL_SCANCODE_E, 'E', 0x12, false, L'e', L'E'}, {SDL_SCANCODE_F, 'F', 0x21, false, L'f', L'F'},
    {SDL_SCANCODE_G, 'G', 0x22, false, L'g', L'G'}, {SDL_SCANCODE_H, 'H', 0x23, false, L'h', L'H'},
    {SDL_SCANCODE_I, 'I', 0x17, false, L'i', L'I'}, {SDL_SCANCODE_J, 'J', 0x24, false, L'j', L'J'},
    {SDL_SCANCODE_K, 'K', 0x25, false, L'k', L'K'}, {SDL_SCANCODE_L, 'L', 0x26, false, L'l', L'L'},
    {SDL_SCANCODE_M, 'M', 0x32, false, L'm', L'M'}, {SDL_SCANCODE_N, 'N', 0x31, false, L'n', L'N'},
    {SDL_SCANCODE_O, 'O', 0x18, false, L'o', L'O'}, {SDL_SCANCODE_P, 'P', 0x19, false, L'p', L'P'},
    {SDL_SCANCODE_Q, 'Q', 0x10, false, L'q', L'Q'}, {SDL_SCANCODE_R, 'R', 0x13, false, L'r', L'R'},
    {SDL_SCANCODE_S, 'S', 0x1F, false, L's', L'S'}, {SDL_SCANCODE_T, 'T', 0x14, false, L't', L'T'},
    {SDL_SCANCODE_U, 'U', 0x16, false, L'u', L'U'}, {SDL_SCANCODE_V, 'V', 0x2F, false, L'v', L'V'},
    {SDL_SCANCODE_W, 'W', 0x11, false, L'w', L'W'}, {SDL_SCANCODE_X, 'X', 0x2D, false, L'x', L'X'},
    {SDL_SCANCODE_Y, 'Y', 0x15, false, L'y', L'Y'}, {SDL_SCANCODE_Z, 'Z', 0x2C, false, L'z', L'Z'},
    {SDL_SCANCODE_1, '1', 0x02, false, L'1', L'!'}, {SDL_SCANCODE_2, '2', 0x03, false, L'2', L'@'},
    {SDL_SCANCODE_3, '3', 0x04, false, L'3', L'#'}, {SDL_SCANCODE_4, '4', 0x05, false, L'4', L'$'},
    {SDL_SCANCODE_5, '5', 0x06, false, L'5', L'%'}, {SDL_SCANCODE_6, '6', 0x07, false, L'6', L'^'},
    {SDL_SCANCODE_7, '7', 0x08, false, L'7', L'&'}, {SDL_SCANCODE_8, '8', 0x09, false, L'8', L'*'},
    {SDL_SCANCODE_9, '9', 0x0A, false, L'9', L'('}, {SDL_SCANCODE_0, '0', 0x0B, false, L'0', L')'},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false, L'\r', L'\r'},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false, 0x1B, 0x1B},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false, 0x08, 0x08},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false, L'\t', L'\t'},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false, L' ', L' '},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false, L'-', L'_'},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false, L'=', L'+'},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false, L'[', L'{'},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false, L']', L'}'},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false, L'\\', L'|'},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false, L';', L':'},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false, L'\'', L'"'},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false, L'`', L'~'},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false, L',', L'<'},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false, L'.', L'>'},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false, L'/', L'?'},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false, L'\\', L'|'},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false, 0, 0},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false, 0, 0}, {SDL_SCANCODE_F2, VK_F2, 0x3C, false, 0, 0},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false, 0, 0}, {SDL_SCANCODE_F4, VK_F4, 0x3E, false, 0, 0},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false, 0, 0}, {SDL_SCANCODE_F6, VK_F6, 0x40, false, 0, 0},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false, 0, 0}, {SDL_SCANCODE_F8, VK_F8, 0x42, false, 0, 0},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false, 0, 0}, {SDL_SCANCODE_F10, VK_F10, 0x44, false, 0, 0},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false, 0, 0}, {SDL_SCANCODE_F12, VK_F12, 0x58, false, 0, 0},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true, 0, 0},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false, 0, 0},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false, 0, 0},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true, 0, 0},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true, 0, 0},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true, 0, 0},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true, 0, 0},
    {SDL_SCANCODE_END, VK_END, 0x4F, true, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true, 0, 0},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true, 0, 0},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true, 0, 0},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true, 0, 0},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true, L'/', L'/'},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false, L'*', L'*'},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false, L'-', L'-'},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false, L'+', L'+'},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true, L'\r', L'\r'},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false, L'1', L'1'}, {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false, L'2', L'2'},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false, L'3', L'3'}, {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false, L'4', L'4'},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false, L'5', L'5'}, {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false, L'6', L'6'},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false, L'7', L'7'}, {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false, L'8', L'8'},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false, L'9', L'9'}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false, L'0', L'0'},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false, L'.', L'.'},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true, 0, 0},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false, 0, 0},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false, 0, 0},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false, 0, 0},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true, 0, 0},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true, 0, 0},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false, 0, 0},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true, 0, 0},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true, 0, 0},
};
// clang-format on

const KeyEntry* entryForVirtualKey(UINT vk)
{
    // The table has no left or right codes for Shift, Control and Alt, so they are folded to the
    // generic code before the search.
    switch (vk)
    {
    case VK_LSHIFT:
        vk = VK_SHIFT;
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        vk = VK_CONTROL;
        break;
    case VK_LMENU:
    case VK_RMENU:
        vk = VK_MENU;
        break;
    case VK_RSHIFT:
        // Right Shift has its own scan code, 0x36 against 0x2A on the left, and a search by
        // VK_SHIFT would stop at the left key.
        for (const KeyEntry& e : Keys)
        {
            if (e.sdl == SDL_SCANCODE_RSHIFT)
            {
                return &e;
            }
        }
        break;
    default:
        break;
    }
    // The first match wins, so table order matters: VK_RETURN finds the main Enter key, as it
    // stands before the keypad's.
    for (const KeyEntry& e : Keys)
    {
        if (e.vk == vk)
        {
            return &e;
        }
    }
    return nullptr;
}

const KeyEntry* entryForScanCode(UINT scan, bool extended)
{
    for (const KeyEntry& e : Keys)
    {
        // Both must match: scan code 0x4B is keypad 4 without the extended flag and the left arrow
        // with it.
        if (e.scan == scan && e.extended == extended)
        {
            return &e;
        }
    }
    return nullptr;
}

bool down(const BYTE* keys, UINT vk)
{
    // The index is not masked, so `vk` must be below 256.
    return (keys[vk] & 0x80) != 0;
}

void setKey(BYTE* keys, UINT vk, bool pressed)
{
    BYTE& k = keys[vk & 0xFF];
    if (pressed)
    {
        // The toggle bit flips when the key goes from up to down, not on auto-repeat. From 0x00 a
        // press gives 0x81, a repeat keeps 0x81, the release leaves 0x01, and the next press and
        // release give 0x80 and 0x00. Caps Lock depends on this.
        if ((k & 0x80) == 0)
        {
            k ^= 0x01;
        }
        k |= 0x80;
    }
    else
    {
        k &= static_cast<BYTE>(~0x80);
    }
}

// The single layout handed out; the functions below that accept a layout ignore it.
const HKL UsLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
} // namespace

namespace Win32UserDetail
{
KeyInfo keyFromSDL(const SDL_Keysym& key)
{
    // The scan code stays that of the position, whatever the layout. On a French keyboard the key
    // at the Q position reports SDLK_a, so it yields 'A' with scan code 0x10.
    for (const KeyEntry& e : Keys)
    {
        if (e.sdl == key.scancode)
        {
            UINT vk = e.vk;
            // Letters and digits take the virtual key of the character the layout puts on the key.
            if (key.sym >= SDLK_a && key.sym <= SDLK_z)
            {
                vk = static_cast<UINT>('A' + (key.sym - SDLK_a));
            }
            else if (key.sym >= SDLK_0 && key.sym <= SDLK_9 && (vk >= '0' && vk <= '9'))
            {
                // SDL's digit codes and the virtual keys are both the ASCII digits, so no offset
                // is needed. When the layout puts another character on a digit key, as the French
                // one does, the table's digit stays.
                vk = static_cast<UINT>(key.sym);
            }
            return KeyInfo{vk, e.scan, e.extended};
        }
    }
    // Virtual key 0 makes translateKey drop the event.
    return KeyInfo{0, 0, false};
}

KeyInfo keyFromVirtualKey(UINT virtualKey)
{
    const KeyEntry* e = entryForVirtualKey(virtualKey);
    // Gives back the code asked for, not the folded one: VK_LSHIFT returns VK_LSHIFT with scan
    // code 0x2A. An unknown key keeps its code too.
    return e != nullptr ? KeyInfo{virtualKey, e->scan, e->extended} : KeyInfo{virtualKey, 0, false};
}

void trackKeyState(const MSG& message)
{
    // PeekMessageW calls this for removed messages, so the state follows the program's reading and
    // not the moment of the key press.
    BYTE* keys = state().keys;
    switch (message.message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    {
        bool pressed = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        // Masked because it indexes the 256-byte array, and a posted message may carry any value.
        UINT vk = static_cast<UINT>(message.wParam) & 0xFF;
        // Bits 16 to 23 hold the scan code and bit 24 the extended flag, as translateKey and
        // injectKey pack them.
        UINT scan = static_cast<UINT>((message.lParam >> 16) & 0xFF);
        bool extended = (message.lParam & (1 << 24)) != 0;
        setKey(keys, vk, pressed);
        // The generic key is set above and its left or right twin here. Right Shift has no
        // extended flag, so its scan code decides; for Control and Alt the flag does.
        if (vk == VK_SHIFT)
        {
            setKey(keys, scan == 0x36 ? VK_RSHIFT : VK_LSHIFT, pressed);
        }
        else if (vk == VK_CONTROL)
        {
            setKey(keys, extended ? VK_RCONTROL : VK_LCONTROL, pressed);
        }
        else if (vk == VK_MENU)
        {
            setKey(keys, extended ? VK_RMENU : VK_LMENU, pressed);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    // A double click arrives in place of the second press, so it has to count as one.
    case WM_LBUTTONDBLCLK:
        setKey(keys, VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        setKey(keys, VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        setKey(keys, VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        setKey(keys, VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        setKey(keys, VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        setKey(keys, VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

WPARAM mouseKeyFlags(uint32_t buttons)
{
    // The buttons come from the caller, but Shift and Control from messages already taken: a Shift
    // press still waiting in the queue does not show.
    const BYTE* keys = state().keys;
    WPARAM flags = 0;
    flags |= (buttons & SDL_BUTTON_LMASK) != 0 ? MK_LBUTTON : 0;
    flags |= (buttons & SDL_BUTTON_RMASK) != 0 ? MK_RBUTTON : 0;
    flags |= (buttons & SDL_BUTTON_MMASK) != 0 ? MK_MBUTTON : 0;
    flags |= down(keys, VK_SHIFT) ? MK_SHIFT : 0;
    flags |= down(keys, VK_CONTROL) ? MK_CONTROL : 0;
    return flags;
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

SHORT GetKeyState(int virtualKey)
{
    BYTE k = state().keys[static_cast<unsigned>(virtualKey) & 0xFF];
    // Bit 15 makes the result negative while the key is down: 0x81 becomes 0x8001, which is -32767
    // as a SHORT. Bit 0 is the toggle.
    return static_cast<SHORT>(((k & 0x80) != 0 ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    unsigned vk = static_cast<unsigned>(virtualKey) & 0xFF;
    // Without video SDL has no input to report, so everything reads as up.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return 0;
    }
    // Mouse buttons are not in the key table, so SDL's mouse state answers for them.
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON)
    {
        Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        Uint32 mask = vk == VK_LBUTTON   ? SDL_BUTTON_LMASK
                      : vk == VK_RBUTTON ? SDL_BUTTON_RMASK
                                         : SDL_BUTTON_MMASK;
        return static_cast<SHORT>((buttons & mask) != 0 ? 0x8000 : 0);
    }
    int count = 0;
    // SDL refreshes this array when events are pumped, so a loop that never calls PeekMessageW may
    // see old values.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const KeyEntry& e : Keys)
    {
        // The search goes on past a key that is up, because two keys can share a code: VK_SHIFT is
        // down when either Shift is. The count check keeps the index inside SDL's array.
        if (e.vk == vk && static_cast<int>(e.sdl) < count && keys[e.sdl] != 0)
        {
            return static_cast<SHORT>(0x8000);
        }
    }
    return 0;
}

BOOL GetKeyboardState(BYTE* keys)
{
    if (keys == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Writes 256 bytes, so the caller's array must hold that many. It is a snapshot that later
    // messages do not alter.
    std::copy(std::begin(state().keys), std::end(state().keys), keys);
    return TRUE;
}

HKL GetKeyboardLayout(DWORD)
{
    return UsLayout;
}

UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL)
{
    switch (mapType)
    {
    case MAPVK_VK_TO_VSC:
    {
        const KeyEntry* e = entryForVirtualKey(code);
        return e != nullptr ? e->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    {
        // A plain scan code means the key without the extended flag, so 0x4B gives VK_NUMPAD4 and
        // not VK_LEFT.
        const KeyEntry* e = entryForScanCode(code, false);
        return e != nullptr ? e->vk : 0;
    }
    case MAPVK_VK_TO_CHAR:
    {
        const KeyEntry* e = entryForVirtualKey(code);
        if (e == nullptr || e->normal == 0)
        {
            return 0;
        }
        // Letters are reported as capitals and other keys unshifted: VK 'A' gives 'A', while '1'
        // gives '1' and not '!'.
        return e->normal >= L'a' && e->normal <= L'z' ? static_cast<UINT>(e->shifted)
                                                      : static_cast<UINT>(e->normal);
    }
    default:
        return 0;
    }
}

UINT MapVirtualKeyW(UINT code, UINT mapType)
{
    return MapVirtualKeyExW(code, mapType, UsLayout);
}

int ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keys, LPWSTR buffer, int bufferSize, UINT, HKL)
{
    // Returns 1 after writing one character and 0 when there is none; the flags and the layout
    // have no effect.
    if (keys == nullptr || buffer == nullptr || bufferSize <= 0)
    {
        return 0;
    }
    // A key release (bit 15 of the scan code) makes no character.
    if ((scanCode & 0x8000) != 0)
    {
        return 0;
    }
    const KeyEntry* e = entryForVirtualKey(virtualKey);
    if (e == nullptr || e->normal == 0)
    {
        return 0;
    }
    // Tests the generic codes, so an array built by hand must set VK_SHIFT and not just VK_LSHIFT.
    bool shift = down(keys, VK_SHIFT);
    bool control = down(keys, VK_CONTROL);
    bool alt = down(keys, VK_MENU);
    // Caps Lock counts by its toggle bit; whether the key is held does not matter.
    bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    wchar_t c = 0;
    // Keys not listed in this branch leave `c` at 0 and so make no character.
    if (control && !alt)
    {
        // Control and a letter give the control characters 1 to 26.
        if (e->normal >= L'a' && e->normal <= L'z')
        {
            // Control and C: 'c' - 'a' + 1 = 3.
            c = static_cast<wchar_t>(e->normal - L'a' + 1);
        }
        else if (e->vk == VK_OEM_4)
        {
            c = 0x1B;
        }
        else if (e->vk == VK_OEM_5)
        {
            c = 0x1C;
        }
        else if (e->vk == VK_OEM_6)
        {
            c = 0x1D;
        }
        else if (e->vk == VK_RETURN)
        {
            c = 0x0A;
        }
        else if (e->vk == VK_BACK)
        {
            c = 0x7F;
        }
        else if (e->vk == VK_ESCAPE || e->vk == VK_SPACE)
        {
            c = e->normal;
        }
    }
    else if (control && alt)
    {
        // Control with Alt is what AltGr produces on Windows, and the US layout puts no characters
        // there.
        return 0;
    }
    else
    {
        bool letter = e->normal >= L'a' && e->normal <= L'z';
        // Shift and Caps Lock cancel each other for letters, so both together give 'a'. Other keys
        // follow Shift alone: with Caps Lock on, '1' stays '1'.
        bool upper = letter ? (shift != caps) : shift;
        c = upper ? e->shifted : e->normal;
    }
    if (c == 0)
    {
        return 0;
    }
    buffer[0] = c;
    if (bufferSize > 1)
    {
        // The terminator is written if there is room and is not counted; a buffer of one character
        // stays unterminated.
        buffer[1] = 0;
    }
    return 1;
}

int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keys, LPWSTR buffer, int bufferSize, UINT flags)
{
    return ToUnicodeEx(virtualKey, scanCode, keys, buffer, bufferSize, flags, UsLayout);
}
