/*
 * Checks the input side of the user layer: key mapping, message boxes, cursors and desktop
 * metrics. Message boxes run without a display, so answers are queued through Win32UserHooks
 * beforehand and the boxes shown are read back from it afterwards. Cursors come from the system
 * set and from files that cursorFile builds in memory and TempDir stores. The current cursor, its
 * show count and its clip area outlast single calls, so the cursor test depends on the order of
 * its steps and undoes its changes on the way.
 */
#include "Shims/Win32/UserTestWindow.h"

#include "Support/TestKernel.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace Ostrel::Tests
{
namespace
{
TEST(UserKeyboardTest, VirtualKeysMapToScanCodesAndCharacters)
{
    EXPECT_EQ(MapVirtualKeyW('A', MAPVK_VK_TO_VSC), 0x1Eu);
    EXPECT_EQ(MapVirtualKeyExW(VK_RETURN, MAPVK_VK_TO_VSC, GetKeyboardLayout(0)), 0x1Cu);
    EXPECT_EQ(MapVirtualKeyW(VK_RSHIFT, MAPVK_VK_TO_VSC), 0x36u);
    EXPECT_EQ(MapVirtualKeyW(0x1E, MAPVK_VSC_TO_VK), static_cast<UINT>('A'));
    EXPECT_EQ(MapVirtualKeyW('A', MAPVK_VK_TO_CHAR), static_cast<UINT>('A'));
    // A key without a scan code maps to 0.
    EXPECT_EQ(MapVirtualKeyW(0xFF, MAPVK_VK_TO_VSC), 0u);

    struct Case
    {
        UINT vk;
        bool shift;
        bool control;
        bool capsToggled;
        int count;
        wchar_t character;
    };
    // Shift and Caps Lock cancel each other for letters, so 'A' with both gives a small a. Control
    // with C gives the control character 3, and F1 gives no character, hence a count of 0.
    const Case cases[] = {
        {'A', false, false, false, 1, L'a'},      {'A', true, false, false, 1, L'A'},
        {'A', false, false, true, 1, L'A'},       {'A', true, false, true, 1, L'a'},
        {'1', true, false, false, 1, L'!'},       {VK_OEM_2, true, false, false, 1, L'?'},
        {'C', false, true, false, 1, 0x03},       {VK_F1, false, false, false, 0, 0},
        {VK_SPACE, false, false, false, 1, L' '},
    };
    for (const Case& c : cases)
    {
        BYTE keys[256] = {};
        // In a key state the high bit, 0x80, means held down and the low bit, 0x01, means toggled
        // on. Caps Lock counts through its toggle, not through being held.
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        keys[VK_CAPITAL] = c.capsToggled ? 0x01 : 0;
        wchar_t buffer[3] = {};
        int count = ToUnicodeEx(c.vk, MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC), keys, buffer, 3, 0,
                                GetKeyboardLayout(0));
        EXPECT_EQ(count, c.count) << c.vk;
        // The buffer is compared only when a character was produced; for F1 it has nothing to
        // check.
        if (count == 1)
        {
            EXPECT_EQ(buffer[0], c.character) << c.vk;
        }
    }

    BYTE state[256];
    EXPECT_TRUE(GetKeyboardState(state));
    EXPECT_FALSE(GetKeyboardState(nullptr));
}

// Adds nothing to the window fixture; it only gives these tests a suite name of their own.
class UserMessageBoxTest : public UserWindowTest
{
};

TEST_F(UserMessageBoxTest, HeadlessBoxesAnswerTheScriptedOrTheDefaultButton)
{
    // Under the offscreen driver nothing is shown: the text goes to standard error.
    EXPECT_EQ(MessageBoxW(nullptr, L"Plain", L"Config Loading Error", MB_OK), IDOK);
    // Nothing is scripted yet, so the default button answers, and MB_DEFBUTTON2 makes that the
    // second one, No.
    EXPECT_EQ(MessageBoxW(nullptr, L"Second default", L"Caption", MB_YESNO | MB_DEFBUTTON2), IDNO);

    // Scripted answers are used up in the order they were added: No for the next box, Yes for the
    // one after.
    Win32UserHooks::scriptMessageBoxAnswer(IDNO);
    Win32UserHooks::scriptMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxW(nullptr,
                          L"This screensaver has no options you can set\nDo you want to launch game?",
                          L"Game", MB_YESNO),
              IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"Again?", L"Game", MB_YESNO), IDYES);

    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // Both scripted answers are spent, so the default button answers again.
    EXPECT_EQ(MessageBoxW(window, L"Owned", L"Owner", MB_OKCANCEL), IDOK);

    SetLastError(0);
    // 0x0F is no known set of buttons, and 0x77 below is no window; both calls return 0.
    EXPECT_EQ(MessageBoxW(nullptr, L"Bad type", L"Caption", 0x0F), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(
        MessageBoxW(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77)), L"No owner", L"Caption", MB_OK), 0);

    // Five boxes and not seven, because the two refused calls are not recorded. The indices follow
    // the order of the calls, so shown[2] is the first scripted one.
    auto shown = Win32UserHooks::messageBoxes();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].caption, L"Config Loading Error");
    EXPECT_EQ(shown[0].text, L"Plain");
    EXPECT_EQ(shown[2].type, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(shown[2].answer, IDNO);
    EXPECT_EQ(shown[4].caption, L"Owner");
}

// Writes a cursor file: one 2x2 image of 24 bits with its AND mask, hot spot (1, 0).
std::string cursorFile()
{
    // Built byte by byte through the two helpers, which write the low byte first as the format
    // requires.
    std::string data;
    auto put16 = [&](uint16_t v)
    {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    };
    auto put32 = [&](uint32_t v)
    {
        put16(static_cast<uint16_t>(v & 0xFFFF));
        put16(static_cast<uint16_t>(v >> 16));
    };
    // A 40-byte header, two colour rows and two mask rows, 64 bytes in all. A row of two 24-bit
    // pixels is 6 bytes, padded to 8; a mask row of 2 bits is padded to 4.
    const uint32_t imageSize = 40 + 2 * 8 + 2 * 4;
    put16(0);
    put16(2);
    put16(1);
    data += '\x02';
    data += '\x02';
    data += '\0';
    data += '\0';
    // In a cursor file these two fields are the hot spot, x then y.
    put16(1);
    put16(0);
    put32(imageSize);
    // The image starts after the 6-byte file header and one 16-byte directory entry.
    put32(22);
    put32(40);
    put32(2);
    // The height is twice that of the picture, since it counts the colour rows and the mask rows
    // together.
    put32(4);
    put16(1);
    put16(24);
    // The other six fields of the header, 24 bytes, which bring the 16 written so far to 40.
    for (int i = 0; i != 6; ++i)
    {
        put32(0);
    }
    for (int row = 0; row != 2; ++row)
    {
        // The length is given because the data starts with a zero byte, which would otherwise end
        // the string at once. Bytes run blue, green, red, so 00 00 FF is red.
        data += std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8); // red, white, padding
    }
    // The low byte goes first and its top bit is the leftmost pixel, so 0x40 marks the second one.
    // Rows are stored from the bottom up.
    put32(0x00000040u); // bottom row: second pixel transparent
    put32(0);
    return data;
}

TEST_F(UserMessageBoxTest, CursorsLoadFromTheSystemAndFromFiles)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_UPARROW), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_HELP), nullptr);
    SetLastError(0);
    // 100 is not one of the system cursors, and there is no module to look in.
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    // The call answers a running count, not a state: hiding takes it from 0 to -1 and showing
    // brings it back.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    SetCursor(before);

    TempDir dir;
    auto good = dir.write("IconCache/pointer.cur", cursorFile());
    std::string truncated = cursorFile();
    // The last 8 bytes are the mask, so the cut leaves the header and colours whole and only the
    // mask too short.
    truncated.resize(truncated.size() - 5);
    auto cut = dir.write("IconCache/cut.cur", truncated);
    auto junk = dir.write("IconCache/junk.cur", "not a cursor at all, just text");

    // Wide paths with backslashes, as the engine builds them.
    auto wide = [](const std::filesystem::path& p)
    {
        std::wstring text = p.wstring();
        for (wchar_t& c : text)
        {
            c = c == L'/' ? L'\\' : c;
        }
        return text;
    };
    HCURSOR fromFile = LoadCursorFromFileW(wide(good).c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(SetCursor(fromFile), before);
    EXPECT_TRUE(DestroyCursor(fromFile));
    // Destroying the cursor in use leaves no current cursor rather than a stale handle.
    EXPECT_EQ(GetCursor(), nullptr);

    SetLastError(0);
    EXPECT_EQ(LoadCursorFromFileW(wide(cut).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(LoadCursorFromFileW(wide(junk).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(LoadCursorFromFileW(wide(dir.path() / "missing.cur").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Confinement and position.
    RECT clip{10, 20, 110, 220};
    ASSERT_TRUE(ClipCursor(&clip));
    ASSERT_TRUE(SetCursorPos(500, 5));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    // The right and bottom edges lie outside the clip area: x 500 is held at 110 - 1 = 109, and y
    // 5 is raised to the top edge, 20.
    EXPECT_EQ(p.x, 109);
    EXPECT_EQ(p.y, 20);
    // Lifts the confinement so that later cursor moves are free again.
    ASSERT_TRUE(ClipCursor(nullptr));
}

TEST(UserScreenTest, MetricsDescribeTheDesktop)
{
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(work.right - work.left, 0);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));

    RECT rect{0, 0, 100, 100};
    // A popup without a frame needs no extra room, so the rectangle comes back unchanged and can
    // be used again for the framed window below.
    ASSERT_TRUE(AdjustWindowRect(&rect, WS_POPUP, FALSE));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 100);
    ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_EQ(rect.left, -GetSystemMetrics(SM_CXSIZEFRAME));
    // The top grows by the caption as well as the frame. Both edges started at 0, so the results
    // are negative.
    EXPECT_EQ(rect.top, -GetSystemMetrics(SM_CYSIZEFRAME) - GetSystemMetrics(SM_CYCAPTION));

    // Registers the layer's user functions before the lookup by name that follows.
    Win32RegisterUserSymbols();
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    ASSERT_NE(user32, nullptr);
    auto dpiAware =
        reinterpret_cast<BOOL (*)()>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    ASSERT_NE(dpiAware, nullptr);
    EXPECT_TRUE(dpiAware());
    FreeLibrary(user32);
}
} // namespace
} // namespace Ostrel::Tests
