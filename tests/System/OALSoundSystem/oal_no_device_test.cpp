// OpenAL Soft with a driver list that cannot open: the OpenAL sound system's initialisation fails, and
// the silent sound system takes its place.

#include "OALTestSupport.h"
#include "Support/TestKernel.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include <gtest/gtest.h>

namespace Ostrel::Tests
{
namespace
{
// The configuration holds for the whole process, so these tests cannot share an executable with
// tests that install another driver list.
class NoDeviceEnvironment final : public ::testing::Environment
{
public:
    // The list has no trailing comma, which would let OpenAL Soft go on to its other back-ends
    // after the named one.
    void SetUp() override { OALConfig::install("drivers = enginehost-no-such-driver\n", false); }
};

::testing::Environment* const s_noDeviceEnvironment =
    ::testing::AddGlobalTestEnvironment(new NoDeviceEnvironment);

TEST(OALSoundSystemNoDevice, InitializeTriesEveryDeviceThenFails)
{
    TestKernel kernel;
    SoundSystemInterface* system = nullptr;
    // Creation succeeds without a device; only initialize tries to open one.
    ASSERT_TRUE(createOALSoundSystem(&system));
    system->setServiceProvider(kernel.provider());

    EXPECT_FALSE(system->initialize());

    std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "OALSoundSystem.initialize: Failed to open hardware sound device..\n");
    EXPECT_EQ(lines.back().level, LM_ERROR);

    // The default device first, then "Generic Software", then "Generic Hardware".
    std::vector<std::string> failures;
    for (const LogLine& line : lines)
    {
        // Searching backwards from position 0 makes this a prefix test. The closing error checked
        // above starts the same way, so it is the last of the three entries collected, and only
        // the two before it are searched for a device name.
        if (line.text.rfind("OALSoundSystem.initialize: Failed", 0) == 0)
        {
            failures.push_back(line.text);
        }
    }
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].find("default"), std::string::npos);
    EXPECT_NE(failures[1].find("Generic Software"), std::string::npos);
    EXPECT_FALSE(kernel.logger().contains("OpenAL driver properties"));

    // Nothing is left open: finalize has nothing to close.
    system->finalize();
    destroyOALSoundSystem(system);
}

TEST(OALSoundSystemNoDevice, SilentSystemTakesOver)
{
    TestKernel kernel;
    SoundSystemInterface* system = nullptr;
    ASSERT_TRUE(createOALSoundSystem(&system));
    system->setServiceProvider(kernel.provider());
    // Registered before initialize, so a failed start has to take the entry back out.
    ASSERT_TRUE(kernel.provider()->registerService("SoundSystem", system));
    bool started = system->initialize();
    if (!started)
    {
        // Unregister first, so that the provider never hands out a destroyed system and the name
        // is free for the replacement.
        kernel.provider()->unregisterService("SoundSystem");
        system->finalize();
        destroyOALSoundSystem(system);
        ASSERT_TRUE(createSilentSoundSystem(&system));
        system->setServiceProvider(kernel.provider());
        ASSERT_TRUE(kernel.provider()->registerService("SoundSystem", system));
        started = system->initialize();
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(getService<SoundSystemInterface>(kernel.provider()), system);
    // A true start alone would also fit a working OpenAL device; this log line shows that the
    // fallback branch ran.
    EXPECT_TRUE(kernel.logger().contains("Starting Silent Sound System..."));

    kernel.provider()->unregisterService("SoundSystem");
    system->finalize();
    destroySilentSoundSystem(system);
}
} // namespace
} // namespace Ostrel::Tests
