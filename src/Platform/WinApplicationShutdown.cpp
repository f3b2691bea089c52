/*
 * Takes the application host down: the window, the application, the plug-ins, the services and
 * finally the service provider. A block runs only when its member is set and clears it afterwards,
 * so the method copes with a startup that stopped halfway, and a second call finds nothing left to
 * release. The usual pattern is to finalize an object, withdraw its name from the provider and
 * hand it to the destroy function that pairs with its factory. Services go before the systems
 * beneath them, and the log stays up until most of the rest is gone.
 */
#include "Platform/WinApplication.h"

#include "Codecs/CodecEngine.h"
#include "Codecs/ConverterEngine.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Log/FileLogger.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Notification.h"
#include "Services/ParticleServiceInterface.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Text/UnicodeService.h"
#include "Platform/AlreadyRunningMonitor.h"
#include "Platform/ConsoleLogger.h"
#include "Platform/FrameLimiter.h"
#include "Platform/PluginService.h"
#include "Platform/WinTimer.h"
#include "Platform/WindowsLayer.h"
#include "Script/ScriptEngine.h"
#include "System/ParticleSystemInterface.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

namespace Ostrel
{
// --- shutdown
// ------------------------------------------------------------------------------------------------

void WinApplication::finalize()
{
    // A startup that failed before the log engine was made has nothing to log through, hence the
    // check.
    if (m_logService != nullptr)
    {
        LOGGER_INFO(m_serviceProvider)("WinApplication::finalize shutting down");
    }

    // 1, 2: the window and the frame limiter.
    if (m_window != nullptr)
    {
        // Win32 refuses to unregister a window class while a window of that class exists, so the
        // window is destroyed before its class.
        m_windowsLayer->destroyWindow(m_window);
        m_window = nullptr;
        if (m_instance != nullptr)
        {
            m_windowsLayer->unregisterClass(m_windowClassName.c_str(), m_instance);
        }
    }
    if (m_frameLimiter != nullptr)
    {
        m_frameLimiter->stop();
        delete m_frameLimiter;
        m_frameLimiter = nullptr;
    }

    // The application's last events and its own services.
    if (m_application != nullptr)
    {
        // The application is only finalized here. The object stays registered as
        // "ApplicationService" while sound, plug-ins and input are released, and is destroyed
        // further down.
        m_application->finalize();
    }

    // Streaming stops before the codec plug-ins free the factories of its decoders.
    if (m_soundService != nullptr)
    {
        // The sound service goes before the sound system it plays through, the reverse of the
        // order in which the startup steps make them.
        m_soundService->finalize();
        m_serviceProvider->unregisterService("SoundService");
        destroySoundEngine(m_soundService);
        m_soundService = nullptr;
    }
    if (m_soundSystem != nullptr)
    {
        m_soundSystem->finalize();
        m_serviceProvider->unregisterService("SoundSystem");
        // Both kinds of sound system share one pointer, and m_silentSound tells which factory made
        // the object. It must go to the matching destroy function.
        if (m_silentSound == true)
        {
            destroySilentSoundSystem(m_soundSystem);
        }
        else
        {
            destroyOALSoundSystem(m_soundSystem);
        }
        m_soundSystem = nullptr;
    }

    if (m_imageCodecPlugin != nullptr)
    {
        // The host ends a codec plug-in with finalize() alone: there is no delete and no destroy
        // function, just the pointer being dropped.
        m_imageCodecPlugin->finalize();
        m_imageCodecPlugin = nullptr;
    }
    if (m_soundCodecPlugin != nullptr)
    {
        m_soundCodecPlugin->finalize();
        m_soundCodecPlugin = nullptr;
    }

    if (m_pluginService != nullptr)
    {
        // The plug-in service is released after both codec plug-ins have been finalized.
        m_serviceProvider->unregisterService("PluginService");
        destroyPluginService(m_pluginService);
        m_pluginService = nullptr;
    }

    if (m_inputService != nullptr)
    {
        m_inputService->finalize();
        m_serviceProvider->unregisterService("InputService");
        destroyInputEngine(m_inputService);
        m_inputService = nullptr;
    }

    // The application and the interpreter go before the unicode, file and codec services they use.
    if (m_application != nullptr)
    {
        // The name is withdrawn before the object is destroyed, so that a lookup by name cannot
        // hand out a pointer to freed memory. The other blocks keep the same order.
        m_serviceProvider->unregisterService("ApplicationService");
        destroyApplication(m_application);
        m_application = nullptr;
    }
    if (m_scriptService != nullptr)
    {
        m_scriptService->finalize();
        m_serviceProvider->unregisterService("ScriptService");
        destroyScriptEngine(m_scriptService);
        m_scriptService = nullptr;
    }

    if (m_unicodeService != nullptr)
    {
        // From here down to the converter, unregister and destroy are the whole release; these
        // objects get no finalize() call.
        m_serviceProvider->unregisterService("UnicodeService");
        destroyUnicodeService(m_unicodeService);
        m_unicodeService = nullptr;
    }
    if (m_unicodeSystem != nullptr)
    {
        m_serviceProvider->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(m_unicodeSystem);
        m_unicodeSystem = nullptr;
    }
    // Only the file service goes here. The file system beneath it is kept until the file log has
    // been closed.
    if (m_fileService != nullptr)
    {
        m_serviceProvider->unregisterService("FileService");
        destroyFileEngine(m_fileService);
        m_fileService = nullptr;
    }
    if (m_codecService != nullptr)
    {
        m_serviceProvider->unregisterService("CodecService");
        destroyCodecEngine(m_codecService);
        m_codecService = nullptr;
    }
    if (m_particleService != nullptr)
    {
        m_serviceProvider->unregisterService("ParticleService");
        destroyParticleEngine(m_particleService);
        m_particleService = nullptr;
    }
    if (m_particleSystem != nullptr)
    {
        m_serviceProvider->unregisterService("ParticleSystem");
        destroyAstralaxParticleSystem(m_particleSystem);
        m_particleSystem = nullptr;
    }

    if (m_converterService != nullptr)
    {
        m_serviceProvider->unregisterService("ConverterService");
        destroyConverterEngine(m_converterService);
        m_converterService = nullptr;
    }

    if (m_renderService != nullptr)
    {
        // Rendering is released in two passes: first finalize() on all four parts, then unregister
        // and destroy. While one part gives up its resources, the other three still exist and can
        // be found by name.
        m_renderService->finalize();
    }
    if (m_renderMaterialManager != nullptr)
    {
        m_renderMaterialManager->finalize();
    }
    if (m_renderTextureManager != nullptr)
    {
        m_renderTextureManager->finalize();
    }
    if (m_renderSystem != nullptr)
    {
        // The render system was the first part to be initialized and is the last to be finalized,
        // so it is still working while the three parts above let go of what they hold.
        m_renderSystem->finalize();
    }
    if (m_renderService != nullptr)
    {
        m_serviceProvider->unregisterService("RenderService");
        destroyRenderEngine(m_renderService);
        m_renderService = nullptr;
    }
    if (m_renderMaterialManager != nullptr)
    {
        m_serviceProvider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(m_renderMaterialManager);
        m_renderMaterialManager = nullptr;
    }
    if (m_renderTextureManager != nullptr)
    {
        m_serviceProvider->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_renderTextureManager);
        m_renderTextureManager = nullptr;
    }
    if (m_renderSystem != nullptr)
    {
        m_serviceProvider->unregisterService("RenderSystem");
        destroyDX9RenderSystem(m_renderSystem);
        m_renderSystem = nullptr;
    }

    if (m_threadService != nullptr)
    {
        // The thread service is built over the thread system, so it is finalized and destroyed
        // before the system is finalized.
        m_threadService->finalize();
        m_serviceProvider->unregisterService("ThreadService");
        destroyThreadEngine(m_threadService);
        m_threadService = nullptr;
    }
    if (m_threadSystem != nullptr)
    {
        m_threadSystem->finalize();
        m_serviceProvider->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(m_threadSystem);
        m_threadSystem = nullptr;
    }

    if (m_notificationService != nullptr)
    {
        m_serviceProvider->unregisterService("NotificationService");
        destroyNotificationService(m_notificationService);
        m_notificationService = nullptr;
    }

    if (m_fileLog != nullptr)
    {
        LOGGER_INFO(m_serviceProvider)("WinApplication::finalize services released, closing the log");
        // A file logger exists only if the log service does, so m_logService needs no check of its
        // own. The logger is unregistered before the delete, or the log service would be left with
        // a pointer to a deleted object.
        m_logService->unregisterLogger(m_fileLog);
        delete m_fileLog;
        m_fileLog = nullptr;
    }
    // Closing the handle drops the lock that takeLogFile_() took, after which another instance may
    // claim the same log name. That is why the logger is deleted first.
    if (m_logLock != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_logLock);
        m_logLock = INVALID_HANDLE_VALUE;
    }
    if (m_loggerConsole != nullptr)
    {
        m_logService->unregisterLogger(m_loggerConsole);
        delete m_loggerConsole;
        m_loggerConsole = nullptr;
    }
    if (m_logService != nullptr)
    {
        // No logging call may follow this block; the remaining objects are released silently.
        m_serviceProvider->unregisterService("LogService");
        destroyLogEngine(m_logService);
        m_logService = nullptr;
    }
    if (m_fileSystem != nullptr)
    {
        m_serviceProvider->unregisterService("FileSystem");
        destroyWin32FileSystem(m_fileSystem);
        m_fileSystem = nullptr;
    }
    if (m_stringizeService != nullptr)
    {
        m_serviceProvider->unregisterService("StringizeService");
        destroyStringizeService(m_stringizeService);
        m_stringizeService = nullptr;
    }
    if (m_archiveService != nullptr)
    {
        m_serviceProvider->unregisterService("ArchiveService");
        destroyArchiveService(m_archiveService);
        m_archiveService = nullptr;
    }
    if (m_alreadyRunningMonitor != nullptr)
    {
        m_alreadyRunningMonitor->stop();
        delete m_alreadyRunningMonitor;
        m_alreadyRunningMonitor = nullptr;
    }
    // Deleting a null pointer does nothing, so the timer needs no check when startup never reached
    // setupApplicationSetting_().
    delete m_timer;
    m_timer = nullptr;
    if (m_windowsLayer != nullptr)
    {
        // The provider is checked here because the windows layer may exist without one. The blocks
        // above need no such check: what they release was registered through the provider.
        if (m_serviceProvider != nullptr)
        {
            m_serviceProvider->unregisterService("WindowsLayerService");
        }
        // The delete goes through the concrete type, so the object behind the interface pointer
        // has to be a VistaWindowsLayer; static_cast does not verify that.
        delete static_cast<VistaWindowsLayer*>(m_windowsLayer);
        m_windowsLayer = nullptr;
    }
    if (m_serviceProvider != nullptr)
    {
        // The provider goes after all the services because each of their blocks calls
        // unregisterService() on it.
        destroyServiceProvider(m_serviceProvider);
        m_serviceProvider = nullptr;
    }
    // From here on Ctrl-C and requests to end the process have their default action again.
    if (m_consoleControl == true)
    {
        // Windows removes a handler by its function pointer, so this must be the same function
        // that was installed. The flag limits the call to a run that did install it.
        SetConsoleCtrlHandler(&WinApplication::consoleControl_, FALSE);
        m_consoleControl = false;
    }
}
} // namespace Ostrel
