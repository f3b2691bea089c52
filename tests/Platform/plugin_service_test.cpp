// The plug-in service: libraries built by the project loaded, initialised with the provider, finalised and
// freed in order; libraries that are refused are freed again.

#include "Platform/PlatformTestKernel.h"
#include "Platform/PluginService.h"
#include "Platform/PluginTestRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Ostrel;
using Tests::TempDir;

namespace
{
// Whether a library file is mapped into the process now.
bool isLoaded(const fs::path& path)
{
    // RTLD_NOLOAD maps nothing itself: it answers a handle if the library is already in the
    // process, and null otherwise.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        return false;
    }
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Kept, it would hold the library
    // in memory and make later checks for unloading fail.
    dlclose(handle);
    return true;
}

// The service that the test plug-ins look up by name in initialize. It keeps their reports in
// order of arrival as "event:library", for example "finalize:alpha.so".
class Recorder final : public ServiceBase<Tests::PluginTestRecorder>
{
public:
    void record(const char* event, const char* library) override
    {
        std::string entry = std::string(event) + ":" + library;
        // Finalise runs while the library is still mapped.
        if (!directory.empty())
        {
            // Asks at the moment of the report, from inside the plug-in's own call, so "(loaded)"
            // on a finalize shows that the library is freed after it and not before.
            entry += isLoaded(directory / library) ? "(loaded)" : "(unloaded)";
        }
        events.push_back(entry);
    }

    // Left empty, it keeps the mapping state out of the entries; a test that sets it must load its
    // libraries from this folder.
    fs::path directory;
    std::vector<std::string> events;
};

struct PluginFixture : ::testing::Test
{
    // The recorder is registered before a plug-in can be loaded, because a plug-in that finds no
    // recorder reports nothing.
    PluginFixture()
    {
        kernel.provider()->registerService("PluginTestRecorder", &recorder);
        createPluginService(&service);
        kernel.provider()->registerService("PluginService", service);
    }
    // Destroying the service finalises the plug-ins still loaded, and they report to the recorder,
    // so the recorder is unregistered last. The folder with the copied libraries is a member and
    // outlives this body.
    ~PluginFixture() override
    {
        kernel.provider()->unregisterService("PluginService");
        destroyPluginService(service);
        kernel.provider()->unregisterService("PluginTestRecorder");
        // The environment belongs to the whole process, so a fault left set would reach later
        // tests.
        unsetenv("EH_TEST_PLUGIN_FAULT");
    }

    // A copy of the test plug-in under another file name, so that it is a library of its own.
    fs::path copyPlugin(const std::string& name)
    {
        const fs::path target = dir.path() / name;
        // A hard or symbolic link would not do: the loader recognises the same file behind it and
        // shares one mapping, and with it one counter.
        fs::copy_file(EH_TEST_PLUGIN, target);
        return target;
    }

    // How many plug-ins this copy of the library has made, read from its own counter; -1 if it is
    // not mapped or does not export the function.
    int createdBy(const fs::path& path)
    {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
        {
            return -1;
        }
        auto created = reinterpret_cast<int (*)()>(dlsym(handle, "testPluginCreated"));
        const int count = created != nullptr ? created() : -1;
        // The function lives in the library, so it is called before the reference is given back.
        dlclose(handle);
        return count;
    }

    TempDir dir;
    Tests::PlatformTestKernel kernel;
    Recorder recorder;
    PluginServiceInterface* service = nullptr;
};
} // namespace

TEST_F(PluginFixture, LoadInitialiseFinaliseFreeInOrder)
{
    recorder.directory = dir.path();
    const fs::path path = copyPlugin("alpha.so");
    PluginInterface* plugin = service->loadPlugin(path.wstring());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"initialize:alpha.so(loaded)"}));
    EXPECT_TRUE(kernel.logger().contains("PluginService::loadPlugin get " + path.string()));
    EXPECT_TRUE(kernel.logger().contains("PluginService::loadPlugin load " + path.string()));

    EXPECT_EQ(service->loadPlugin(path.wstring()), plugin) << "a library is loaded once";
    EXPECT_EQ(createdBy(path), 1);
    // The blank after "load" belongs to the searched text; the "get" line does not match it.
    EXPECT_EQ(kernel.logger().countContaining("PluginService::loadPlugin load "), 1u);

    service->unloadPlugin(path.wstring());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"initialize:alpha.so(loaded)", "finalize:alpha.so(loaded)"}));
    EXPECT_FALSE(isLoaded(path)) << "freed after finalize";
    service->unloadPlugin(path.wstring()); // not loaded: nothing happens
    EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(PluginFixture, TwoTextsForOneFileAreTwoEntries)
{
    const fs::path path = copyPlugin("same.so");
    const std::wstring absolute = path.wstring();
    // Joining paths does not normalise them, so the text keeps its "/./" and differs from the
    // first one.
    const std::wstring other = (dir.path() / "." / "same.so").wstring();
    PluginInterface* first = service->loadPlugin(absolute);
    PluginInterface* second = service->loadPlugin(other);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The loader sees one file and maps it once, so both plug-ins come from the same counter: two
    // texts, two plug-ins, one library.
    EXPECT_EQ(createdBy(path), 2);
    EXPECT_EQ(kernel.logger().countContaining("PluginService::loadPlugin load "), 2u);
}

TEST_F(PluginFixture, TeardownFinalisesInPathOrderThenFrees)
{
    const fs::path zulu = copyPlugin("zulu.so");
    const fs::path alpha = copyPlugin("alpha.so");
    const fs::path mike = copyPlugin("mike.so");
    // Loaded as zulu, alpha, mike and finalised as alpha, mike, zulu, which tells path order from
    // load order and from its reverse.
    for (const fs::path& path : {zulu, alpha, mike})
    {
        ASSERT_NE(service->loadPlugin(path.wstring()), nullptr);
    }
    // Drops the three initialize entries, so that only the teardown is compared.
    recorder.events.clear();
    kernel.provider()->unregisterService("PluginService");
    destroyPluginService(service);
    // The fixture's destructor destroys the service again; with null that does nothing, as the
    // call below also checks.
    service = nullptr;
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"finalize:alpha.so", "finalize:mike.so", "finalize:zulu.so"}));
    for (const fs::path& path : {zulu, alpha, mike})
    {
        EXPECT_FALSE(isLoaded(path)) << path;
    }
    destroyPluginService(nullptr);
    EXPECT_FALSE(createPluginService(nullptr));
}

// One case for each step at which loading can fail: opening the library, finding its export,
// creating the plug-in, getting a null one and initialising it.
TEST_F(PluginFixture, RefusedLibrariesAreLoggedAndFreed)
{
    struct Case
    {
        const char* library;
        const char* fault;
        const char* reason;
    };
    const Case cases[] = {
        {EH_TEST_PLUGIN_NOEXPORT, nullptr, "[dllCreatePlugin]"},
        {EH_TEST_PLUGIN_FAULTY, "create", "[invalid create]"},
        {EH_TEST_PLUGIN_FAULTY, "null", "[plugin is NULL]"},
        {EH_TEST_PLUGIN_FAULTY, "initialize", "[invalid initialize]"},
        {"/no/such/plugin.so", nullptr, "[invalid load]"},
    };
    for (const Case& c : cases)
    {
        kernel.logger().clear();
        if (c.fault != nullptr)
        {
            // The faulty library reads the variable whenever it is asked for a plug-in, so one
            // file can serve three cases.
            setenv("EH_TEST_PLUGIN_FAULT", c.fault, 1);
        }
        const fs::path path = c.library;
        EXPECT_EQ(service->loadPlugin(path.wstring()), nullptr) << c.reason;
        // For the last case this is "PluginService::loadPlugin can't load /no/such/plugin.so
        // plugin [invalid load]" and a line end. The whole text is compared, not a part of it.
        const std::string line =
            "PluginService::loadPlugin can't load " + path.string() + " plugin " + c.reason + "\n";
        bool found = false;
        for (const Tests::LogLine& logged : kernel.logger().lines())
        {
            if (logged.text == line)
            {
                found = true;
                EXPECT_EQ(logged.level, LM_ERROR);
            }
        }
        EXPECT_TRUE(found) << line;
        EXPECT_FALSE(isLoaded(path)) << "a refused library is freed again: " << c.reason;
    }
    // A refusal leaves nothing behind: the same path is tried again on the next request.
    setenv("EH_TEST_PLUGIN_FAULT", "create", 1);
    kernel.logger().clear();
    EXPECT_EQ(service->loadPlugin(fs::path(EH_TEST_PLUGIN_FAULTY).wstring()), nullptr);
    // A new "load" line shows that the library was really opened again, and the earlier refusal
    // was not remembered.
    EXPECT_EQ(kernel.logger().countContaining("PluginService::loadPlugin load "), 1u);
}
