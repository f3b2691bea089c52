#pragma once

// The kernel of the sound service tests: the test kernel with the real file, thread and codec
// services (the sound codec plug-in registered), a sound system of the test's choice registered as
// "SoundSystem", and the sound service on it, torn down in the reverse order.

#include "Codecs/CodecEngine.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Ostrel::Tests
{
// Waits until the condition holds or the time runs out; answers the condition.
template <class Condition> bool waitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SoundTestKernel
{
public:
    explicit SoundTestKernel(uint32_t maxTasks = 16)
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        EXPECT_TRUE(createWin32ThreadSystem(&m_threadSystem));
        m_threadSystem->setServiceProvider(provider);
        provider->registerService("ThreadSystem", m_threadSystem);
        EXPECT_TRUE(m_threadSystem->initialize());
        EXPECT_TRUE(createThreadEngine(&m_threadService));
        m_threadService->setServiceProvider(provider);
        provider->registerService("ThreadService", m_threadService);
        EXPECT_TRUE(m_threadService->initialize(maxTasks));

        EXPECT_TRUE(createFileEngine(&m_fileService));
        provider->registerService("FileService", m_fileService);
        m_fileService->setServiceProvider(provider);
        m_fileService->initialize();

        EXPECT_TRUE(createCodecEngine(&m_codecService));
        provider->registerService("CodecService", m_codecService);
        m_codecService->setServiceProvider(provider);
        EXPECT_TRUE(createSoundCodecPlugin(&m_soundCodecPlugin));
        EXPECT_TRUE(m_soundCodecPlugin->initialize(provider));
    }

    ~SoundTestKernel()
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        destroySoundService();
        m_soundCodecPlugin->finalize();
        provider->unregisterService("CodecService");
        destroyCodecEngine(m_codecService);
        provider->unregisterService("FileService");
        destroyFileEngine(m_fileService);
        m_threadService->finalize();
        provider->unregisterService("ThreadService");
        destroyThreadEngine(m_threadService);
        m_threadSystem->finalize();
        provider->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(m_threadSystem);
    }

    SoundTestKernel(const SoundTestKernel&) = delete;
    SoundTestKernel& operator=(const SoundTestKernel&) = delete;

    // Registers the sound system (not owned) and makes the sound service on it; false when the service
    // does not initialise.
    bool createSoundService(SoundSystemInterface* system, bool silent = false)
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        system->setServiceProvider(provider);
        provider->registerService("SoundSystem", system);
        EXPECT_TRUE(createSoundEngine(&m_soundService));
        m_soundService->setServiceProvider(provider);
        provider->registerService("SoundService", m_soundService);
        return m_soundService->initialize(silent);
    }

    void destroySoundService()
    {
        if (m_soundService == nullptr)
        {
            return;
        }
        m_soundService->finalize();
        m_kernel.provider()->unregisterService("SoundService");
        destroySoundEngine(m_soundService);
        m_soundService = nullptr;
    }

    // Mounts a folder as a file group of type "dir".
    bool mount(const char* name, const std::filesystem::path& folder)
    {
        return m_fileService->mountFileSystem(m_kernel.str(name), const_string::none(),
                                              m_kernel.folder(folder), m_kernel.str("dir"), false);
    }

    // One frame as the application runs it: the thread service's update (workers' notices), then the
    // sound service's.
    void frame(float timing)
    {
        m_threadService->update();
        m_soundService->update(timing);
    }

    Win32FileTestKernel& kernel() { return m_kernel; }
    const_string str(const char* text) const { return m_kernel.str(text); }
    CodecServiceInterface* codecs() const { return m_codecService; }
    ServiceProviderInterface* provider() const { return m_kernel.provider(); }
    CaptureLogger& logger() { return m_kernel.logger(); }
    SoundServiceInterface* sound() const { return m_soundService; }
    ThreadServiceInterface* threads() const { return m_threadService; }

private:
    Win32FileTestKernel m_kernel;
    ThreadSystemInterface* m_threadSystem = nullptr;
    FileServiceInterface* m_fileService = nullptr;
    CodecServiceInterface* m_codecService = nullptr;
    PluginInterface* m_soundCodecPlugin = nullptr;
    ThreadServiceInterface* m_threadService = nullptr;
    SoundServiceInterface* m_soundService = nullptr;
};
} // namespace Ostrel::Tests
