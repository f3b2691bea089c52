// Message boxes, screen metrics, icons and stock objects.

#include "Shims/Win32/UserInternal.h"

#include <cstdio>
#include <cstring>
#include <deque>

using namespace Win32UserDetail;

namespace
{
// Answers dialog, metric, icon and stock object calls with SDL or fixed values. MessageBoxW takes
// its answer from a scripted queue first, then from the default button when there is no display,
// and otherwise from a real SDL box. It then records the result in one shared DialogState, which
// the hooks at the end fill, read and clear. The state has no lock, so these calls belong on one
// thread. Handles are just addresses of static objects.
struct DialogState
{
    // Answers taken from the front, one per box.
    std::deque<int> scripted;
    std::vector<Win32UserHooks::MessageBoxRecord> shown;
    // 0 or 1 is a forced setting and survives clearMessageBoxes.
    int headless = -1; // -1: decided by the video driver
};

DialogState& dialogs()
{
    // Never deleted, so a box raised from a static destructor at exit still finds its state.
    static DialogState* instance = new DialogState();
    return *instance;
}

bool headless()
{
    DialogState& d = dialogs();
    if (d.headless >= 0)
    {
        return d.headless != 0;
    }
    // SDL can name its driver only once video is running; before that the environment variable
    // tells which one is requested.
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    {
        return true;
    }
    // Either an X11 or a Wayland display is enough to count as having a screen.
    return SDL_getenv("DISPLAY") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr;
}

struct ButtonSet
{
    int count;
    int answers[3];
    const char* labels[3];
};

// The low bits choose the buttons and the rest is ignored: MB_YESNO | MB_ICONEXCLAMATION is 0x34,
// and masked with 0xF it is 4, Yes and No.
ButtonSet buttonsFor(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OK:
        return {1, {IDOK}, {"OK"}};
    case MB_OKCANCEL:
        return {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}};
    case MB_YESNOCANCEL:
        return {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    case MB_YESNO:
        return {2, {IDYES, IDNO}, {"Yes", "No"}};
    case MB_RETRYCANCEL:
        return {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}};
    case MB_CANCELTRYCONTINUE:
        return {3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {"Cancel", "Try Again", "Continue"}};
    default:
        // A count of 0 marks an unknown type, which MessageBoxW rejects.
        return {0, {}, {}};
    }
}

int defaultAnswer(const ButtonSet& buttons, UINT type)
{
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. MB_DEFBUTTON3 on a Yes/No box gives
    // index 2, past its two buttons, so the first one is used.
    int index = static_cast<int>((type & MB_DEFMASK) >> 8);
    return buttons.answers[index < buttons.count ? index : 0];
}

struct FakeObject
{
    int kind;
};
FakeObject StockObjects[20];
FakeObject ApplicationIcon;
} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    ButtonSet buttons = buttonsFor(type);
    // findWindow sets the last error for a bad owner itself, so the branch below sets it just for
    // a bad type.
    if (buttons.count == 0 || (owner != nullptr && findWindow(owner) == nullptr))
    {
        if (buttons.count == 0)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return 0;
    }
    std::wstring wideText = text != nullptr ? text : L"";
    std::wstring wideCaption = caption != nullptr ? caption : L"Error";
    std::string utf8Text = toUtf8(wideText.c_str());
    std::string utf8Caption = toUtf8(wideCaption.c_str());

    DialogState& d = dialogs();
    int answer = 0;
    if (!d.scripted.empty())
    {
        // Returned as scripted, even when the box has no such button.
        answer = d.scripted.front();
        d.scripted.pop_front();
        std::fprintf(stderr, "MessageBox [%s]: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    }
    else if (headless())
    {
        answer = defaultAnswer(buttons, type);
        std::fprintf(stderr, "MessageBox [%s]: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    }
    else
    {
        SDL_MessageBoxButtonData data[3] = {};
        int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
        for (int i = 0; i != buttons.count; ++i)
        {
            data[i].buttonid = buttons.answers[i];
            data[i].text = buttons.labels[i];
            if (i == (defaultIndex < buttons.count ? defaultIndex : 0))
            {
                data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            }
            // Escape means Cancel or No, or the sole button of an OK box; Abort/Retry/Ignore has
            // no Escape answer.
            if (buttons.answers[i] == IDCANCEL || buttons.answers[i] == IDNO || buttons.count == 1)
            {
                data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            }
        }
        UINT icon = type & MB_ICONMASK;
        SDL_MessageBoxData box{};
        box.flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                    : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
        box.window = Win32GetSDLWindow(owner);
        box.title = utf8Caption.c_str();
        box.message = utf8Text.c_str();
        box.numbuttons = buttons.count;
        box.buttons = data;
        int pressed = 0;
        // Button ids start at 1 (IDOK), so 0 or a negative id means the box was closed without a
        // choice and the default answer applies.
        if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed > 0)
        {
            answer = pressed;
        }
        else
        {
            std::fprintf(stderr, "MessageBox [%s]: %s\n", utf8Caption.c_str(), utf8Text.c_str());
            answer = defaultAnswer(buttons, type);
        }
    }
    d.shown.push_back(Win32UserHooks::MessageBoxRecord{wideText, wideCaption, type, answer});
    return answer;
}

int GetSystemMetrics(int index)
{
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    {
        SDL_DisplayMode mode{};
        // The size is that of display 0; a failure shows as 0 with no last error.
        if (!ensureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        {
            return 0;
        }
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return 4;
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMINTRACK:
        return 39;
    case SM_CMONITORS:
        return ensureVideo() ? SDL_GetNumVideoDisplays() : 0;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID parameter, UINT)
{
    if (action != SPI_GETWORKAREA || parameter == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SDL_Rect bounds{};
    // Usable bounds leave out panels and docks; the full display bounds stand in when SDL cannot
    // give them. SDL's width and height become right and bottom edges: x 100 and width 800 give
    // right 900.
    if (!ensureVideo() ||
        (SDL_GetDisplayUsableBounds(0, &bounds) != 0 && SDL_GetDisplayBounds(0, &bounds) != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(parameter) = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return TRUE;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    // IDI_APPLICATION is a number cast to a pointer, so it is compared and never read as text.
    if (instance == nullptr && name == IDI_APPLICATION)
    {
        return reinterpret_cast<HICON>(&ApplicationIcon);
    }
    // Executables carry no icon resources here.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object >= static_cast<int>(sizeof(StockObjects) / sizeof(StockObjects[0])))
    {
        return nullptr;
    }
    // The same index gives the same handle for the whole run.
    return &StockObjects[object];
}

namespace Win32UserHooks
{
void scriptMessageBoxAnswer(int answer)
{
    dialogs().scripted.push_back(answer);
}

std::vector<MessageBoxRecord> messageBoxes()
{
    // A copy, so boxes shown later do not change it.
    return dialogs().shown;
}

void clearMessageBoxes()
{
    dialogs().shown.clear();
    dialogs().scripted.clear();
}

void setHeadlessMessageBoxes(bool isHeadless)
{
    // From here on the environment is no longer asked.
    dialogs().headless = isHeadless ? 1 : 0;
}
} // namespace Win32UserHooks

BOOL SetProcessDPIAware()
{
    return TRUE;
}

void Win32RegisterUserSymbols()
{
    // The cast drops the signature, so a caller must cast the pointer back before calling it.
    Win32RegisterSystemSymbol(L"user32.dll", "SetProcessDPIAware",
                              reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetProcessDPIAware)));
}
