// The platform functions from real scripts inside the platform host started in the test process with the
// test application, the node API registered on the host's own script service: the browser through the
// host's opener, plug-ins below the application folder, the platform tag, a key injected through the
// Win32 layer, thread tasks of the host's thread service, platform events and the on-screen keyboard.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Threads/ThreadTask.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostTestApplication.h"
#include "Platform/PluginTestRecorder.h"
#include "Platform/WinApplication.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "Services/InputServiceInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
namespace fs = std::filesystem;

// A task that runs until it is cancelled or let go.
class HeldTask final : public ThreadTask
{
public:
    std::atomic<bool> letGo{false};

protected:
    bool _onMain() override
    {
        while (isCancel() == false && letGo.load() == false)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

class HostScripts
{
public:
    explicit HostScripts(const char* commandLine)
    {
        HostTestApplication::journal().clear();
        started = host.initialize(GetModuleHandleW(nullptr), commandLine);
        if (started == false)
        {
            return;
        }
        provider = host.getServiceProvider();
        getService<LogServiceInterface>(provider)->registerLogger(&log);
        registered = registerNodeApi(provider) && run("import Ostrel\nfrom Ostrel import *\n");
    }
    ~HostScripts()
    {
        if (started == true)
        {
            run("for name in [n for n in globals() if n.startswith('task')]:\n    del globals()[name]\n");
            unregisterNodeApi();
            getService<LogServiceInterface>(provider)->unregisterLogger(&log);
            host.finalize();
        }
    }

    // Runs the statements in `__main__`; false, with the error's text in `error`, when they raised.
    bool run(const std::string& code)
    {
        PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyObject* result = PyRun_String(code.c_str(), Py_file_input, main, main);
        if (result == nullptr)
        {
            PyObject* type = nullptr;
            PyObject* value = nullptr;
            PyObject* trace = nullptr;
            PyErr_Fetch(&type, &value, &trace);
            PyObject* text = value != nullptr ? PyObject_Str(value) : nullptr;
            error = text != nullptr ? PyUnicode_AsUTF8(text) : "?";
            Py_XDECREF(text);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(trace);
            return false;
        }
        Py_DECREF(result);
        return true;
    }
    // The repr of the expression's value.
    std::string eval(const std::string& code)
    {
        if (run("said = repr(" + code + ")") == false)
        {
            return "<raised " + error + ">";
        }
        PyObject* said = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "said");
        return PyUnicode_AsUTF8(said);
    }
    // The object under the name in `__main__`; takes the new reference over.
    void give(const char* name, PyObject* object)
    {
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        Py_XDECREF(object);
    }

    HostFolder folder;
    WinApplication host;
    CaptureLogger log;
    ServiceProviderInterface* provider = nullptr;
    bool started = false;
    bool registered = false;
    std::string error;
};

// What the test plug-ins tell of themselves.
class Recorder final : public ServiceBase<PluginTestRecorder>
{
public:
    void record(const char* event, const char* library) override
    {
        events.push_back(std::string(event) + " " + library);
    }
    std::vector<std::string> events;
};

class PlatformFunctions : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scripts.started);
        ASSERT_TRUE(scripts.registered) << scripts.error;
    }
    void TearDown() override { EXPECT_EQ(PyErr_Occurred(), nullptr); }

    std::string eval(const std::string& code) { return scripts.eval(code); }
    bool run(const std::string& code) { return scripts.run(code); }

    // Outlives the host, whose end finalises the plug-ins it loaded.
    Recorder recorder;
    HostScripts scripts{"-s:frames=1000"};
};

// Reads the whole file once its writer has put the end marker '|' and something after it, for a generous
// while on a loaded machine; empty when it never came.
std::string waitForLine(const fs::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::ifstream in(file);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find('|') != std::string::npos && text.back() != '|')
        {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}
} // namespace

TEST_F(PlatformFunctions, OpenUrlRunsTheOpenerWithTheAddressAsItsOneArgumentAndRefusesOtherSchemes)
{
    const fs::path bin = scripts.folder.path() / "bin";
    fs::create_directories(bin);
    const fs::path written = scripts.folder.path() / "opened.txt";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" >> '" << written.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    for (const char* refused : {"'file:///etc/passwd'", "'javascript:x'", "'https://example.org/\\n--help'",
                                "'ftp://example.org/'", "''"})
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(eval(std::string("openUrlInDefaultBrowser(") + refused + ")"), "False");
    }
    // A byte string is no wide text: the conversion refuses it.
    EXPECT_FALSE(run("openUrlInDefaultBrowser(b'https://example.org/')"));
    EXPECT_EQ(eval("openUrlInDefaultBrowser('https://example.org/a b;x')"), "True");
    // Only the accepted address ran the opener, once, with exactly that one argument.
    EXPECT_EQ(waitForLine(written), "https://example.org/a b;x|1");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waitForLine(written), "https://example.org/a b;x|1");
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(PlatformFunctions, PluginsLoadOnlyFromRelativePathsInsideTheApplicationFolder)
{
    const fs::path plugins = scripts.folder.path() / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(EH_TEST_PLUGIN, plugins / "test_plugin.so");
    fs::create_symlink(EH_TEST_PLUGIN, plugins / "outside.so");
    const std::string absolute = (plugins / "test_plugin.so").string();

    const struct
    {
        std::string path;
        bool loads;
    } cases[] = {
        {"plugins/test_plugin.so", true},
        // The same plug-in again.
        {"plugins/test_plugin.so", true},
        {absolute, false},
        {"plugins/../plugins/test_plugin.so", false},
        {"..", false},
        {"plugins\\\\..\\\\..\\\\evil.so", false},
        {"\\\\server\\\\evil.so", false},
        {"C:plugins/test_plugin.so", false},
        {"plugins/outside.so", false},
        {"", false},
        {"plugins/none.so", false},
    };
    scripts.provider->registerService("PluginTestRecorder", &recorder);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        scripts.log.clear();
        EXPECT_EQ(eval("loadPlugin('" + c.path + "')"), c.loads ? "True" : "False");
        const bool refused = scripts.log.contains("loadPlugin: '");
        const bool asked = scripts.log.contains("PluginService::loadPlugin");
        if (c.path == "plugins/none.so")
        {
            // Inside the folder: the plug-in service is asked and says why it failed.
            EXPECT_FALSE(refused);
            EXPECT_TRUE(scripts.log.contains("PluginService::loadPlugin can't load")) << scripts.log.text();
            continue;
        }
        EXPECT_EQ(refused, !c.loads) << scripts.log.text();
        // A refused path never reaches the plug-in service.
        if (c.loads == false)
        {
            EXPECT_FALSE(asked) << scripts.log.text();
        }
    }
    // One library was loaded and initialised, once.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"initialize test_plugin.so"});
    // A text with a zero in it is refused before anything is asked.
    scripts.log.clear();
    EXPECT_EQ(eval("loadPlugin('plugins/test_plugin.so\\x00x')"), "False");
    EXPECT_FALSE(scripts.log.contains("PluginService::loadPlugin")) << scripts.log.text();
    EXPECT_TRUE(scripts.log.contains("loadPlugin: '")) << scripts.log.text();
}

TEST_F(PlatformFunctions, AKeyInjectedThroughTheWindowsLayerIsDownForScripts)
{
    HWND window = scripts.host.getWindow();
    ASSERT_NE(window, nullptr);
    auto pump = [this]
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        getService<InputServiceInterface>(scripts.provider)->update();
    };
    pump();
    EXPECT_EQ(eval("isKeyDown(65)"), "False");
    Win32UserHooks::injectKey(window, 'A', true);
    pump();
    EXPECT_EQ(eval("(isKeyDown(65), isKeyDown(66))"), "(True, False)");
    Win32UserHooks::injectKey(window, 'A', false);
    pump();
    EXPECT_EQ(eval("isKeyDown(65)"), "False");
}

TEST_F(PlatformFunctions, TasksAreCancelledAndJoinedThroughTheThreadService)
{
    ThreadServiceInterface* threads = getService<ThreadServiceInterface>(scripts.provider);
    ASSERT_NE(threads, nullptr);
    HeldTask cancelled;
    HeldTask joined;
    HeldTask unknown;
    ASSERT_TRUE(threads->addTask(&cancelled, 0));
    ASSERT_TRUE(threads->addTask(&joined, 0));
    scripts.give("taskCancelled", Sapline::ptr_nothrow<ThreadTask*>(&cancelled));
    scripts.give("taskJoined", Sapline::ptr_nothrow<ThreadTask*>(&joined));
    scripts.give("taskUnknown", Sapline::ptr_nothrow<ThreadTask*>(&unknown));
    EXPECT_EQ(eval("type(taskCancelled).__name__"), "'Task'");

    scripts.log.clear();
    EXPECT_EQ(eval("cancelTask(taskCancelled)"), "None");
    EXPECT_TRUE(cancelled.isCancel());
    joined.letGo = true;
    EXPECT_EQ(eval("joinTask(taskJoined)"), "None");
    EXPECT_TRUE(joined.isComplete());
    EXPECT_EQ(scripts.log.text(), "");
    // Retired by now: the service holds neither, nor the task it never had.
    for (const char* call : {"cancelTask(taskCancelled)", "cancelTask(taskUnknown)"})
    {
        scripts.log.clear();
        EXPECT_EQ(eval(call), "None");
        EXPECT_TRUE(scripts.log.contains("ThreadEngine.cancelTask: Requested task  not exist")) << call;
    }
    for (const char* call : {"joinTask(taskJoined)", "joinTask(taskUnknown)"})
    {
        scripts.log.clear();
        EXPECT_EQ(eval(call), "None");
        EXPECT_TRUE(scripts.log.contains("ThreadEngine.joinTask: Requested task not exist")) << call;
    }
    EXPECT_FALSE(unknown.isCancel());
    scripts.log.clear();
    EXPECT_EQ(eval("(cancelTask(None), joinTask(None))"), "(None, None)");
    EXPECT_TRUE(scripts.log.contains("cancelTask: the task is None"));
    EXPECT_TRUE(scripts.log.contains("joinTask: the task is None"));
}

TEST_F(PlatformFunctions, PlatformEventsAndTheKeyboardDoNothingAndThePlatformTagIsWin)
{
    scripts.log.clear();
    HostTestApplication::journal().clear();
    EXPECT_EQ(eval("platformEvent('purchase', {'item': 'lamp', 'count': '2'})"), "None");
    EXPECT_EQ(eval("platformEvent('empty', {})"), "None");
    EXPECT_EQ(eval("(showKeyboard(), hideKeyboard())"), "(None, None)");
    // They reached the application, which passed them to the platform.
    EXPECT_EQ(HostTestApplication::journalStartingWith("showKeyboard").size(), 1u);
    EXPECT_EQ(HostTestApplication::journalStartingWith("hideKeyboard").size(), 1u);
    // The parameters are a map of texts: anything else is refused by the conversion.
    EXPECT_FALSE(run("platformEvent('purchase', {'count': 2})"));
    EXPECT_FALSE(run("platformEvent('purchase', [('count', '2')])"));
    EXPECT_EQ(eval("str(getPlatformName())"), "'WIN'");
    EXPECT_EQ(eval("type(getPlatformName()).__name__"), "'ConstString'");
}

TEST(PlatformFunctionsTag, ThePlatformTagIsTheCommandLinesValue)
{
    HostScripts scripts("-platform:MAC -s:frames=1000");
    ASSERT_TRUE(scripts.started);
    ASSERT_TRUE(scripts.registered) << scripts.error;
    EXPECT_EQ(scripts.eval("str(getPlatformName())"), "'MAC'");
}
} // namespace Ostrel::Tests
