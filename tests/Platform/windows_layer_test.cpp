// The windows layer: path joining, folders, existence, files, libraries, folders of the process, error
// texts and the window operations over the Win32 layer.

#include "Platform/PlatformTestKernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Ostrel;
using Tests::TempDir;

namespace
{
// Each test gets its own kernel, so the logger starts empty and the line counts asserted below
// belong to that test alone.
struct LayerFixture : ::testing::Test
{
    Tests::PlatformTestKernel kernel;
    // A reference into kernel, which has to stay declared first: members are initialised in
    // declaration order.
    VistaWindowsLayer& layer = kernel.layer();

    // Returns copies in log order, so a test can check how many lines match as well as the level
    // and full text of each.
    std::vector<Tests::LogLine> linesWith(const std::string& fragment)
    {
        std::vector<Tests::LogLine> out;
        for (const Tests::LogLine& line : kernel.logger().lines())
        {
            if (line.text.find(fragment) != std::string::npos)
            {
                out.push_back(line);
            }
        }
        return out;
    }
};
} // namespace

// The limit is 259 characters without the terminator, and it applies to the sum of both parts: 200
// + 59 joins, 200 + 60 does not. Either part may be empty, and two empty parts join to an empty
// path.
TEST_F(LayerFixture, ConcatenateFilePathLimits)
{
    struct Case
    {
        size_t folder;
        size_t file;
        bool joins;
    };
    const Case cases[] = {{200, 59, true}, {200, 60, false}, {0, 259, true},   {259, 0, true},
                          {260, 0, false}, {0, 0, true},     {130, 130, false}};
    for (const Case& c : cases)
    {
        const std::string folder = std::string(c.folder, 'd');
        const std::string file = std::string(c.file, 'f');
        // One element longer than the buffer the layer is told about. Index 260 is a guard that
        // must survive every case. Index 259 is where the terminator of a 259-character path
        // lands, so a missing terminator would leave a '#' in the text.
        wchar_t out[MAX_PATH + 1];
        out[MAX_PATH - 1] = L'#';
        out[MAX_PATH] = L'#';
        EXPECT_EQ(layer.concatenateFilePath(kernel.str(folder.c_str()), kernel.str(file.c_str()), out,
                                            MAX_PATH - 1),
                  c.joins)
            << c.folder << "+" << c.file;
        // The text is compared only after a successful join; after a refusal just the guard is
        // checked.
        if (c.joins)
        {
            std::wstring expected(c.folder, L'd');
            expected.append(c.file, L'f');
            EXPECT_EQ(std::wstring(out), expected);
        }
        EXPECT_EQ(out[MAX_PATH], L'#') << "never past the buffer of 260";
    }

    // Bytes of UTF-8 count, not characters, and no separator is added.
    wchar_t out[MAX_PATH];
    // 4 + 9 bytes become 12 wide characters, because the two bytes of the accented letter decode
    // to one.
    ASSERT_TRUE(
        layer.concatenateFilePath(kernel.str("dir/"), kernel.str("caf\xC3\xA9.txt"), out, MAX_PATH - 1));
    EXPECT_EQ(std::wstring(out), L"dir/caf\u00E9.txt");
    std::string folder258(257, 'a');
    EXPECT_FALSE(layer.concatenateFilePath(kernel.str(folder258.c_str()), kernel.str("\xC3\xA9\xC3\xA9"), out,
                                           MAX_PATH - 1))
        << "257 + 4 bytes is over the limit though only 259 characters";

    // The byte FF never occurs in valid UTF-8, so the conversion fails although the length fits.
    // The logged text holds both parts, which shows that they are joined before they are
    // converted.
    EXPECT_FALSE(layer.concatenateFilePath(kernel.str("dir/"), kernel.str("bad\xFF"), out, MAX_PATH - 1));
    EXPECT_TRUE(
        kernel.logger().contains("Win32UnicodeSystem::utf8ToUnicode dir/bad\xFF MultiByteToWideChar 0"));
}

TEST_F(LayerFixture, CreateDirectoryAndFileExists)
{
    TempDir dir;
    const fs::path nested = dir.path() / "one" / "two";
    // The parent "one" does not exist yet either, so this single call has to make both levels.
    EXPECT_TRUE(layer.createDirectory(nested.wstring().c_str()));
    EXPECT_TRUE(fs::is_directory(nested));
    // Success logs nothing, so the lines found further down come from the later calls.
    EXPECT_TRUE(kernel.logger().lines().empty());

    // A folder that is already there counts as success and is reported as a warning, not as an
    // error.
    EXPECT_TRUE(layer.createDirectory(nested.wstring().c_str()));
    const auto exists = linesWith("alredy exists");
    ASSERT_EQ(exists.size(), 1u);
    EXPECT_EQ(exists[0].level, LM_WARNING);
    EXPECT_EQ(exists[0].text, "VistaWindowsLayer::createDirectory " + nested.string() + " alredy exists\n");

    const fs::path file = dir.write("plain.txt", "x");
    // A plain file cannot be a parent folder, so this fails whatever rights the test runs with.
    const fs::path below = file / "sub";
    EXPECT_FALSE(layer.createDirectory(below.wstring().c_str()));
    const auto failed = linesWith("invalid create dir");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, LM_ERROR);
    // The system's error text brings its own line break, which is why \r\n stands before the
    // closing quote.
    EXPECT_EQ(failed[0].text, "VistaWindowsLayer::createDirectory invalid create dir '" + below.string() +
                                  "' - 'The system cannot find the path specified.\r\n'\n");

    struct Case
    {
        std::wstring path;
        bool exists;
    };
    // An empty path and bare drive names count as existing although nothing on disk matches them.
    // A backslash works as a separator: "one\two" finds the folder made above as one/two. A path
    // that leads through a plain file does not exist.
    const Case cases[] = {
        {L"", true},
        {L"C:", true},
        {L"Z:", true},
        {file.wstring(), true},
        {nested.wstring(), true},
        {(dir.path() / "one\\two").wstring(), true},
        {(dir.path() / "missing").wstring(), false},
        {(file / "x").wstring(), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(layer.fileExists(c.path.c_str()), c.exists) << fs::path(c.path);
    }
}

TEST_F(LayerFixture, CreateFileOpensWithTheGivenAccess)
{
    TempDir dir;
    const fs::path file = dir.path() / "made.txt";
    HANDLE out = layer.createFile(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(out, "data", 4, &written, nullptr));
    CloseHandle(out);
    EXPECT_EQ(Tests::readFile(file), "data");
    // OPEN_EXISTING does not create the file. Failure is INVALID_HANDLE_VALUE, not null, so
    // callers must compare with that value.
    EXPECT_EQ(layer.createFile((dir.path() / "none").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                               OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
}

TEST_F(LayerFixture, LoadDynamicLibrary)
{
    const std::wstring path = fs::path(EH_TEST_LIBRARY).wstring();
    DynamicLibraryInterface* library = layer.loadDynamicLibrary(path);
    ASSERT_NE(library, nullptr);
    using Multiply = int (*)(int, int);
    // The symbol comes back without a type, so the cast has to match the exported function's
    // signature. The call with 6 and 7 checks that the address really is that function.
    Multiply multiply = reinterpret_cast<Multiply>(library->getSymbol("platformTestMultiply"));
    ASSERT_NE(multiply, nullptr);
    EXPECT_EQ(multiply(6, 7), 42);
    EXPECT_EQ(library->getSymbol("noSuchSymbol"), nullptr);
    // The function pointer leads into the library's code, so it is not called after this.
    library->destroy();
    // The fragment includes the method name so that it cannot match an "invalid load" line.
    const auto loads = linesWith("VistaWindowsLayer::loadDynamicLibrary load ");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].level, LM_INFO);
    EXPECT_EQ(loads[0].text,
              "VistaWindowsLayer::loadDynamicLibrary load " + std::string(EH_TEST_LIBRARY) + "\n");

    EXPECT_EQ(layer.loadDynamicLibrary(L"/no/such/library.so"), nullptr);
    const auto invalid = linesWith("invalid load");
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_EQ(invalid[0].level, LM_ERROR);
    EXPECT_EQ(invalid[0].text, "VistaWindowsLayer::loadDynamicLibrary invalid load /no/such/library.so\n");
}

TEST_F(LayerFixture, ProcessFoldersAndModulePath)
{
    TempDir dir;
    // The current folder belongs to the whole process, so it is remembered here and put back once
    // the folder checks are done.
    const fs::path previous = fs::current_path();

    ASSERT_TRUE(layer.setCurrentDirectory(dir.path().wstring().c_str()));
    // The starting text shows that the call replaces the string instead of appending to it.
    std::wstring current = L"unchanged";
    ASSERT_TRUE(layer.getCurrentDirectory(current));
    // The expected path is canonical because the system reports the folder with symbolic links
    // resolved.
    EXPECT_EQ(current, fs::canonical(dir.path()).wstring() + L"\\") << "the folder and one backslash";
    EXPECT_FALSE(layer.setCurrentDirectory((dir.path() / "missing").wstring().c_str()));

    ASSERT_TRUE(layer.setModuleCurrentDirectory());
    // On Linux /proc/self/exe links to the running program, which gives the module's path
    // independently of the layer.
    EXPECT_EQ(fs::current_path(), fs::canonical("/proc/self/exe").parent_path());
    fs::current_path(previous);

    wchar_t module[MAX_PATH];
    ASSERT_TRUE(layer.getModuleFileName(nullptr, module, MAX_PATH));
    EXPECT_EQ(fs::path(module), fs::canonical("/proc/self/exe"));
    // Room for four characters and a terminator, too little for the test program's path. The call
    // must report failure rather than hand back the beginning of the path.
    wchar_t small[5];
    EXPECT_FALSE(layer.getModuleFileName(nullptr, small, 5)) << "a path cut short is no path";
}

TEST_F(LayerFixture, ErrorTextsAndSystemQueries)
{
    std::wstring text = L"unchanged";
    ASSERT_TRUE(layer.makeFormatMessage(ERROR_ACCESS_DENIED, text));
    EXPECT_EQ(text, L"Access is denied.\r\n");
    // Seeded again so that the failed lookup below can be seen to leave the caller's string alone.
    text = L"unchanged";
    EXPECT_FALSE(layer.makeFormatMessage(123456, text));
    EXPECT_EQ(text, L"unchanged");

    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    // atoi stops at the first character that is not a digit, so only the major version counts:
    // "6.1.0" gives 6 and type 3, "5.15.0" gives 5 and type 1.
    const int expected = atoi(name.release) > 5 ? 3 : 1;
    EXPECT_EQ(layer.getWindowsType(), expected);
    // Asked a second time because the answer must not change between calls.
    EXPECT_EQ(layer.getWindowsType(), expected);
    EXPECT_TRUE(layer.isKernel32Loadable());

    // Until the user half registers its entry points, "user32.dll" has no SetProcessDPIAware.
    EXPECT_FALSE(layer.setProcessDPIAware());
    Win32RegisterUserSymbols();
    EXPECT_TRUE(layer.setProcessDPIAware());
}

namespace
{
// Holds the arguments of the latest WM_KEYDOWN. A later key overwrites them, so count is what
// tells one delivery from several.
struct KeyRecord
{
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int count = 0;
};
// A window procedure is a plain function without a pointer to the fixture, so its record has to be
// global.
KeyRecord s_key;

// Only key presses are recorded and answered with 0. Everything else must reach DefWindowProcW:
// under Win32 rules, answering 0 to WM_NCCREATE would make the window's creation fail.
LRESULT CALLBACK recordKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
    {
        s_key.window = window;
        s_key.message = message;
        s_key.wParam = wParam;
        s_key.lParam = lParam;
        ++s_key.count;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

TEST_F(LayerFixture, WindowReceivesAnInjectedKeyThroughTheMessagePump)
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    const ATOM atom = layer.registerClass(&recordKeys, 0, 0, instance, 101, nullptr, L"LayerTestWnd");
    ASSERT_NE(atom, 0);
    HWND window = layer.createWindowEx(0, L"LayerTestWnd", L"Layer test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                       nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);

    int value = 5;
    layer.setWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&value));
    EXPECT_EQ(layer.getWindowLongPtr(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&value))
        << "user data holds a full pointer";

    MSG message;
    // Messages left over from creating the window are drained first, and the record is cleared
    // after that, so the count covers the injected key alone.
    while (layer.peekMessage(message, nullptr, 0, 0, PM_REMOVE))
    {
        layer.dispatchMessage(message);
    }
    s_key = KeyRecord();
    const LPARAM packed = 0x00390001; // repeat 1, scan code 0x39
    ASSERT_TRUE(Win32UserHooks::injectMessage(window, WM_KEYDOWN, VK_SPACE, packed));
    // PM_REMOVE takes each message off the queue; without it the loop would keep seeing the same
    // one.
    while (layer.peekMessage(message, nullptr, 0, 0, PM_REMOVE))
    {
        // Translating a space key press can queue a WM_CHAR as well. The loop dispatches that too,
        // but recordKeys does not count it, so the count stays 1.
        TranslateMessage(&message);
        layer.dispatchMessage(message);
    }
    EXPECT_EQ(s_key.count, 1);
    EXPECT_EQ(s_key.window, window);
    EXPECT_EQ(s_key.wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(s_key.lParam, packed);

    // The answer is set before the box is opened, as nobody is there to press a button.
    Win32UserHooks::scriptMessageBoxAnswer(IDNO);
    EXPECT_EQ(layer.messageBox(window, L"Question?", L"Caption", MB_YESNO), IDNO);

    EXPECT_TRUE(layer.destroyWindow(window));
    // The handle no longer names a window, so destroying it twice reports failure.
    EXPECT_FALSE(layer.destroyWindow(window));
    // The window has to go first: Win32 refuses to unregister a class that still has windows.
    EXPECT_TRUE(layer.unregisterClass(L"LayerTestWnd", instance));
    // The hooks are reached through static calls and not through the fixture, so their state is
    // reset by hand for later tests.
    Win32UserHooks::resetMessageState();
}
