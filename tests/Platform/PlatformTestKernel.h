/*
 * Creates a unicode system and a unicode service and keeps them, with a windows layer, registered
 * in the test kernel's provider for the life of the object; the system is registered before the
 * service is created.
 */
#pragma once

// The test kernel with the unicode system and service and the windows layer registered under their keys.

#include "Kernel/Text/UnicodeService.h"
#include "Platform/WindowsLayer.h"
#include "Support/TestKernel.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

namespace Ostrel::Tests
{
class PlatformTestKernel : public TestKernel
{
public:
    PlatformTestKernel()
    {
        createWin32UnicodeSystem(&m_unicodeSystem);
        provider()->registerService("UnicodeSystem", m_unicodeSystem);
        createUnicodeService(&m_unicodeService);
        provider()->registerService("UnicodeService", m_unicodeService);
        provider()->registerService("WindowsLayerService", &m_windowsLayer);
    }

    ~PlatformTestKernel()
    {
        // Takes things down in reverse order, each leaving the provider before it is destroyed.
        // The layer is a member, so unregistering is enough.
        provider()->unregisterService("WindowsLayerService");
        provider()->unregisterService("UnicodeService");
        destroyUnicodeService(m_unicodeService);
        provider()->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(m_unicodeSystem);
    }

    VistaWindowsLayer& layer() { return m_windowsLayer; }

private:
    UnicodeSystemInterface* m_unicodeSystem = nullptr;
    UnicodeServiceInterface* m_unicodeService = nullptr;
    VistaWindowsLayer m_windowsLayer;
};
} // namespace Ostrel::Tests
