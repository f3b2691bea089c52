// The platform's services as scripts reach them: the on-screen keyboard, platform events, the browser, the
// platform tag, plug-ins and thread tasks; and the registration of the input, picking and platform
// functions.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/UnicodeService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Threads/ThreadTask.h"
#include "Nodes/HotSpot.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Ostrel
{
void NodeScriptMethod::s_showKeyboard()
{
    if (ApplicationInterface* application = need<ApplicationInterface>("showKeyboard"); application != nullptr)
    {
        application->showKeyboard();
    }
}

void NodeScriptMethod::s_hideKeyboard()
{
    if (ApplicationInterface* application = need<ApplicationInterface>("hideKeyboard"); application != nullptr)
    {
        application->hideKeyboard();
    }
}

void NodeScriptMethod::s_platformEvent(const const_string& name, const TMapParams& params)
{
    if (PlatformInterface* platform = need<PlatformInterface>("platformEvent"); platform != nullptr)
    {
        platform->onEvent(name, params);
    }
}

bool NodeScriptMethod::s_openUrlInDefaultBrowser(const std::wstring& url)
{
    ApplicationInterface* application = need<ApplicationInterface>("openUrlInDefaultBrowser");
    PlatformInterface* platform = application != nullptr ? application->getPlatform() : nullptr;
    if (platform == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("openUrlInDefaultBrowser: the application has no platform");
        return false;
    }
    // The platform checks the address (web and mail addresses only) and starts the opener without a shell.
    return platform->openUrlInDefaultBrowser(url);
}

const const_string& NodeScriptMethod::s_getPlatformName()
{
    ApplicationInterface* application = need<ApplicationInterface>("getPlatformName");
    return application != nullptr ? application->getPlatformName() : const_string::none();
}

namespace
{
// A relative path that stays below its folder by its own text: not empty, no zero, no root, no drive and
// no ".." segment; both slashes separate.
bool isPlainRelativePath(const std::wstring& path)
{
    if (path.empty() == true || path.find(L'\0') != std::wstring::npos || path[0] == L'/' || path[0] == L'\\' ||
        path.find(L':') != std::wstring::npos)
    {
        return false;
    }
    size_t begin = 0;
    while (begin <= path.size())
    {
        size_t end = path.find_first_of(L"/\\", begin);
        if (end == std::wstring::npos)
        {
            end = path.size();
        }
        if (path.compare(begin, end - begin, L"..") == 0)
        {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Whether the file, its links followed, lies below the folder (also followed). Both slashes separate, as
// in the Windows layer's paths (the application folder ends with a backslash).
bool staysInside(std::string folder, std::string file)
{
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::replace(file.begin(), file.end(), '\\', '/');
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
    {
        return false;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    if (error)
    {
        return false;
    }
    const std::filesystem::path inside = resolved.lexically_relative(root);
    return inside.empty() == false && inside != "." && *inside.begin() != "..";
}
} // namespace

bool NodeScriptMethod::s_loadPlugin(const std::wstring& path)
{
    PluginServiceInterface* plugins = need<PluginServiceInterface>("loadPlugin");
    PlatformInterface* platform = need<PlatformInterface>("loadPlugin");
    if (plugins == nullptr || platform == nullptr)
    {
        return false;
    }
    // As the host resolves the settings' plug-ins: the application folder, with its slash, then the path.
    const std::string& folder = platform->getCurrentPath();
    std::string relative;
    std::wstring full;
    const bool converted = isPlainRelativePath(path) == true &&
                           Helper::unicodeToUtf8(m_serviceProvider, path.c_str(), path.size(), relative) == true &&
                           Helper::utf8ToUnicode(m_serviceProvider, folder.c_str(), folder.size(), full) == true;
    if (converted == false || folder.empty() == true ||
        staysInside(folder, folder + relative) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("loadPlugin: '%ls' refused: only a relative path inside the application folder is loaded", path.c_str());
        return false;
    }
    full += path;
    // The plug-in service logs its own failures.
    return plugins->loadPlugin(full) != nullptr;
}

namespace
{
// The thread service's operation on the script's task; None is refused with a line.
void onTask(const NodeScriptMethod& holder, const char* function, ThreadTask* task,
            bool (ThreadServiceInterface::*operation)(ThreadTaskInterface*))
{
    if (task == nullptr)
    {
        LOGGER_ERROR(holder.getServiceProvider())("%s: the task is None", function);
        return;
    }
    if (ThreadServiceInterface* threads = holder.need<ThreadServiceInterface>(function); threads != nullptr)
    {
        // A task the service does not hold is reported by the service.
        (threads->*operation)(task);
    }
}
} // namespace

void NodeScriptMethod::s_cancelTask(ThreadTask* task)
{
    onTask(*this, "cancelTask", task, &ThreadServiceInterface::cancelTask);
}

void NodeScriptMethod::s_joinTask(ThreadTask* task)
{
    onTask(*this, "joinTask", task, &ThreadServiceInterface::joinTask);
}

bool NodeScriptMethod::defInputFunctions()
{
    return defFunction("addMouseMoveHandler", &NodeScriptMethod::s_addMouseMoveHandler) &&
           defFunction("addMouseButtonHandler", &NodeScriptMethod::s_addMouseButtonHandler) &&
           defFunction("addMouseButtonHandlerEnd", &NodeScriptMethod::s_addMouseButtonHandlerEnd) &&
           defFunction("removeMouseMoveHandler", &NodeScriptMethod::s_removeMouseMoveHandler) &&
           defFunction("removeMouseButtonHandler", &NodeScriptMethod::s_removeMouseButtonHandler) &&
           defFunction("pushMouseMove", &NodeScriptMethod::s_pushMouseMove) &&
           defFunction("pushMouseButtonEvent", &NodeScriptMethod::s_pushMouseButtonEvent) &&
           defFunction("getCursorPosition", &NodeScriptMethod::s_getCursorPosition) &&
           defFunction("getMouseX", &NodeScriptMethod::s_getMouseX) &&
           defFunction("getMouseY", &NodeScriptMethod::s_getMouseY) &&
           defFunction("isKeyDown", &NodeScriptMethod::s_isKeyDown) &&
           defFunction("isMouseButtonDown", &NodeScriptMethod::s_isMouseButtonDown) &&
           defFunction("setMouseBounded", &NodeScriptMethod::s_setMouseBounded) &&
           defFunction("getMouseBounded", &NodeScriptMethod::s_getMouseBounded) &&
           defFunction("blockInput", &NodeScriptMethod::s_blockInput) &&
           defFunction("setMousePickerHandleValue", &NodeScriptMethod::s_setMousePickerHandleValue) &&
           defFunction("setInputMouseButtonEventBlock", &NodeScriptMethod::s_setInputMouseButtonEventBlock) &&
           defFunction("getInputMouseButtonEventBlock", &NodeScriptMethod::s_getInputMouseButtonEventBlock) &&
           defFunction("pickHotspot", &NodeScriptMethod::s_pickHotspot) &&
           defFunction("testHotspot", &NodeScriptMethod::s_testHotspot) &&
           defFunction("polygon_wm", &NodeScriptMethod::s_polygon_wm) &&
           defFunction("showKeyboard", &NodeScriptMethod::s_showKeyboard) &&
           defFunction("hideKeyboard", &NodeScriptMethod::s_hideKeyboard) &&
           defFunction("platformEvent", &NodeScriptMethod::s_platformEvent) &&
           defFunction("openUrlInDefaultBrowser", &NodeScriptMethod::s_openUrlInDefaultBrowser) &&
           defFunction("getPlatformName", &NodeScriptMethod::s_getPlatformName) &&
           defFunction("loadPlugin", &NodeScriptMethod::s_loadPlugin) &&
           defFunction("cancelTask", &NodeScriptMethod::s_cancelTask) &&
           defFunction("joinTask", &NodeScriptMethod::s_joinTask);
}
} // namespace Ostrel
