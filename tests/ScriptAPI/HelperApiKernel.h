#pragma once

// The kernel of the helper function tests: the game service tests' kernel (the real game with its scene
// player, account service on a temporary user folder and arrow, the real script service, nodes,
// prototypes, the render and texture services on the recording render system, the test application)
// with the real text service, a platform whose timer a test sets and whose cursor moves it records, and
// the helper API registered after the node API. `start` runs the game's initialisation, which makes the
// player and the account service.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/GameTestKernel.h"
#include "Kernel/Platform/TimerInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Script/ScriptTestKernel.h"
#include "ScriptAPI/ScriptHelperApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A clock that answers what the test set.
class SetTimer final : public TimerInterface
{
public:
    void initialize() override {}
    void reset() override {}
    float getDeltaTime() override { return 0.f; }
    uint32_t getMilliseconds() override { return milliseconds; }
    uint32_t getMicroseconds() override { return milliseconds * 1000u; }
    uint32_t getMillisecondsCPU() override { return 0; }
    uint32_t getMicrosecondsCPU() override { return 0; }

    uint32_t milliseconds = 0;
};

class HelperPlatform final : public TestPlatform
{
public:
    HelperPlatform() : TestPlatform(false) {}

    void setCursorPosition(const gx::vec2f& position) override { cursor.push_back(position); }
    TimerInterface* getTimer() const override { return timer; }

    std::vector<gx::vec2f> cursor;
    TimerInterface* timer = nullptr;
};

class HelperApiKernel : public GameKernel
{
public:
    HelperApiKernel()
    {
        ServiceProviderInterface* services = kernel.provider();
        EXPECT_TRUE(createTextManager(&m_texts));
        services->registerService("TextService", m_texts);
        platform.timer = &timer;
        services->registerService("PlatformService", &platform);
        EXPECT_TRUE(registerHelperApi(services)) << kernel.errors();
        EXPECT_TRUE(kernel.run("from Ostrel import *\n"
                               "def xy(v):\n"
                               "    return (v.x, v.y)\n"))
            << kernel.errors();
    }

    ~HelperApiKernel()
    {
        // The game's timings and accounts go while the interpreter runs; the script kernel's stop takes the
        // helper API away.
        if (!finalized)
        {
            finalize();
        }
        ServiceProviderInterface* services = kernel.provider();
        services->unregisterService("PlatformService");
        services->unregisterService("TextService");
        destroyTextManager(m_texts);
    }

    // The game's initialisation with a personality that does nothing.
    void startGame() { start("pass\n"); }

    TextServiceInterface* texts() const { return m_texts; }
    bool run(const std::string& code) const { return kernel.run(code); }
    std::string eval(const std::string& code) const { return kernel.eval(code); }
    std::string errors() const { return kernel.errors(); }
    // Runs a statement that must fail and answers the error log of it.
    std::string failing(const std::string& code) { return kernel.failing(code); }
    bool logged(const std::string& part) { return kernel.logger().contains(part); }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    SetTimer timer;
    HelperPlatform platform;

private:
    TextServiceInterface* m_texts = nullptr;
};
} // namespace Ostrel::Tests
