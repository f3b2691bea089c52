#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Viewport.h"

#include <cstddef>
#include <string>

namespace Ostrel
{
class TimerInterface;

// What the engine asks of the operating system outside the system back-ends; the platform host
// implements it and is registered as "PlatformService".
class PlatformInterface : public ServiceInterface
{
public:
    virtual void stop() = 0;
    virtual void getDesktopResolution(Resolution& out) const = 0;
    virtual const std::string& getCurrentPath() const = 0;
    virtual void minimizeWindow() = 0;
    virtual void setCursorPosition(const gx::vec2f& position) = 0;
    virtual TimerInterface* getTimer() const = 0;
    virtual void showKeyboard() = 0;
    virtual void hideKeyboard() = 0;
    virtual void notifyWindowModeChanged(const Resolution& resolution, bool fullscreen) = 0;
    virtual void setVSync(bool vsync) = 0;
    virtual void setCursorMode(bool mode) = 0;
    virtual void notifyCursorIconSetup(const Tolvex::const_string& name, const void* data, size_t size) = 0;
    virtual void setCursorClip(const Viewport& viewport) = 0;
    virtual void removeCursorClip() = 0;
    // A named platform event with its parameters, as scripts send it.
    virtual void onEvent(const Tolvex::const_string& name, const TMapParams& parameters) = 0;
    virtual size_t getShortPathName(const std::string& path, char* buffer, size_t size) = 0;
    virtual void getMaxClientResolution(Resolution& out) const = 0;
    virtual bool isDevelopmentMode() const = 0;
    virtual bool openUrlInDefaultBrowser(const std::wstring& url) = 0;
    virtual bool cmd(const std::wstring& command) = 0;

protected:
    ~PlatformInterface() = default;
};

OSTREL_SERVICE_KEY(PlatformInterface, "PlatformService");
} // namespace Ostrel
