// The timing and schedule functions on the player's managers, their script listeners, and the module
// functions of the tweens, timings and schedules.

#include "Nodes/PlayerServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "ScriptAPI/NodeScriptTweens.h"

namespace Ostrel
{
namespace
{
// The manager of the player that the function works on; null, with a line, without a player or before
// the player made its managers.
template <class Manager>
Manager* managerOf_(const NodeScriptMethod& holder, const char* function,
                    Manager* (PlayerServiceInterface::*get)() const, const char* what)
{
    PlayerServiceInterface* player = holder.need<PlayerServiceInterface>(function);
    if (player == nullptr)
    {
        return nullptr;
    }
    Manager* manager = (player->*get)();
    if (manager == nullptr)
    {
        LOGGER_ERROR(holder.getServiceProvider())("%s: the player has no %s", function, what);
    }
    return manager;
}

ScheduleManagerInterface* scene_(const NodeScriptMethod& holder, const char* function)
{
    return managerOf_(holder, function, &PlayerServiceInterface::getScheduleManager, "scene schedule manager");
}

ScheduleManagerInterface* global_(const NodeScriptMethod& holder, const char* function)
{
    return managerOf_(holder, function, &PlayerServiceInterface::getScheduleManagerGlobal,
                      "global schedule manager");
}

uint32_t schedule_(ServiceProviderInterface* provider, ScheduleManagerInterface* manager, float timing,
                   PyObject* cb)
{
    if (manager == nullptr)
    {
        return 0;
    }
    return manager->schedule(timing, new NodeScriptMethod::PyObjectScheduleListener(provider, cb));
}
} // namespace

// --- Listeners ---

NodeScriptMethod::MyTimingListener::MyTimingListener(ServiceProviderInterface* provider, PyObject* cb)
    : m_serviceProvider(provider), m_cb(cb)
{
    Sapline::incref(m_cb);
}

bool NodeScriptMethod::MyTimingListener::onTimingUpdate(unsigned id, float timing)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        script->callFunction(m_cb, "(if)", static_cast<int>(id), static_cast<double>(timing));
    }
    return false;
}

void NodeScriptMethod::MyTimingListener::onTimingStop(unsigned id)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        script->callFunction(m_cb, "(iO)", static_cast<int>(id), Sapline::get_bool(true));
    }
}

void NodeScriptMethod::MyTimingListener::destroy()
{
    if (Sapline::is_initialized())
    {
        Sapline::decref(m_cb);
    }
    delete this;
}

NodeScriptMethod::PyObjectScheduleListener::PyObjectScheduleListener(ServiceProviderInterface* provider,
                                                                     PyObject* cb)
    : m_serviceProvider(provider), m_cb(cb)
{
    Sapline::incref(m_cb);
}

void NodeScriptMethod::PyObjectScheduleListener::onScheduleComplete(unsigned id)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        script->callFunction(m_cb, "(iO)", static_cast<int>(id), Sapline::get_bool(false));
    }
}

void NodeScriptMethod::PyObjectScheduleListener::onScheduleStop(unsigned id)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        script->callFunction(m_cb, "(iO)", static_cast<int>(id), Sapline::get_bool(true));
    }
}

void NodeScriptMethod::PyObjectScheduleListener::destroy()
{
    if (Sapline::is_initialized())
    {
        Sapline::decref(m_cb);
    }
    delete this;
}

// --- Timings ---

uint32_t NodeScriptMethod::s_timing(bool portion, bool global, float timing, PyObject* cb)
{
    TimingManagerInterface* manager =
        managerOf_(*this, "timing", &PlayerServiceInterface::getTimingManager, "scene timing manager");
    if (manager == nullptr)
    {
        return 0;
    }
    return manager->timing(portion, global, timing, new MyTimingListener(m_serviceProvider, cb));
}

void NodeScriptMethod::s_timingRemove(uint32_t id)
{
    TimingManagerInterface* manager =
        managerOf_(*this, "timingRemove", &PlayerServiceInterface::getTimingManager, "scene timing manager");
    if (manager != nullptr)
    {
        manager->remove(id);
    }
}

// --- Schedules of the scene ---

uint32_t NodeScriptMethod::s_schedule(float timing, PyObject* cb)
{
    return schedule_(m_serviceProvider, scene_(*this, "schedule"), timing, cb);
}

void NodeScriptMethod::s_scheduleRemove(uint32_t id)
{
    if (ScheduleManagerInterface* manager = scene_(*this, "scheduleRemove"))
    {
        manager->remove(id);
    }
}

void NodeScriptMethod::s_scheduleRemoveAll()
{
    if (ScheduleManagerInterface* manager = scene_(*this, "scheduleRemoveAll"))
    {
        manager->removeAll();
    }
}

void NodeScriptMethod::s_scheduleFreeze(uint32_t id, bool freeze)
{
    if (ScheduleManagerInterface* manager = scene_(*this, "scheduleFreeze"))
    {
        manager->freeze(id, freeze);
    }
}

void NodeScriptMethod::s_scheduleFreezeAll()
{
    if (ScheduleManagerInterface* manager = scene_(*this, "scheduleFreezeAll"))
    {
        manager->freezeAll(true);
    }
}

void NodeScriptMethod::s_scheduleResumeAll()
{
    if (ScheduleManagerInterface* manager = scene_(*this, "scheduleResumeAll"))
    {
        manager->freezeAll(false);
    }
}

bool NodeScriptMethod::s_scheduleIsFreeze(uint32_t id)
{
    ScheduleManagerInterface* manager = scene_(*this, "scheduleIsFreeze");
    return manager != nullptr && manager->isFreeze(id);
}

float NodeScriptMethod::s_scheduleTime(uint32_t id)
{
    ScheduleManagerInterface* manager = scene_(*this, "scheduleTime");
    return manager != nullptr ? manager->time(id) : 0.f;
}

// --- Global schedules ---

uint32_t NodeScriptMethod::s_scheduleGlobal(float timing, PyObject* cb)
{
    return schedule_(m_serviceProvider, global_(*this, "scheduleGlobal"), timing, cb);
}

void NodeScriptMethod::s_scheduleGlobalRemove(uint32_t id)
{
    if (ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalRemove"))
    {
        manager->remove(id);
    }
}

void NodeScriptMethod::s_scheduleGlobalRemoveAll()
{
    if (ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalRemoveAll"))
    {
        manager->removeAll();
    }
}

void NodeScriptMethod::s_scheduleGlobalFreeze(uint32_t id, bool freeze)
{
    if (ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalFreeze"))
    {
        manager->freeze(id, freeze);
    }
}

void NodeScriptMethod::s_scheduleGlobalFreezeAll()
{
    if (ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalFreezeAll"))
    {
        manager->freezeAll(true);
    }
}

void NodeScriptMethod::s_scheduleGlobalResumeAll()
{
    if (ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalResumeAll"))
    {
        manager->freezeAll(false);
    }
}

bool NodeScriptMethod::s_scheduleGlobalIsFreeze(uint32_t id)
{
    ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalIsFreeze");
    return manager != nullptr && manager->isFreeze(id);
}

float NodeScriptMethod::s_scheduleGlobalTime(uint32_t id)
{
    ScheduleManagerInterface* manager = global_(*this, "scheduleGlobalTime");
    return manager != nullptr ? manager->time(id) : 0.f;
}

// --- Registration ---

bool registerNodeTweenFunctions(NodeScriptMethod* holder)
{
    using H = NodeScriptMethod;
    return holder->defFunction("createAffector", &H::s_createAffector) &&
           holder->defFunction("timing", &H::s_timing) && holder->defFunction("timingRemove", &H::s_timingRemove) &&
           holder->defFunction("schedule", &H::s_schedule) &&
           holder->defFunction("scheduleRemove", &H::s_scheduleRemove) &&
           holder->defFunction("scheduleRemoveAll", &H::s_scheduleRemoveAll) &&
           holder->defFunction("scheduleFreeze", &H::s_scheduleFreeze) &&
           holder->defFunction("scheduleFreezeAll", &H::s_scheduleFreezeAll) &&
           holder->defFunction("scheduleResumeAll", &H::s_scheduleResumeAll) &&
           holder->defFunction("scheduleIsFreeze", &H::s_scheduleIsFreeze) &&
           holder->defFunction("scheduleTime", &H::s_scheduleTime) &&
           holder->defFunction("scheduleGlobal", &H::s_scheduleGlobal) &&
           holder->defFunction("scheduleGlobalRemove", &H::s_scheduleGlobalRemove) &&
           holder->defFunction("scheduleGlobalRemoveAll", &H::s_scheduleGlobalRemoveAll) &&
           holder->defFunction("scheduleGlobalFreeze", &H::s_scheduleGlobalFreeze) &&
           holder->defFunction("scheduleGlobalFreezeAll", &H::s_scheduleGlobalFreezeAll) &&
           holder->defFunction("scheduleGlobalResumeAll", &H::s_scheduleGlobalResumeAll) &&
           holder->defFunction("scheduleGlobalIsFreeze", &H::s_scheduleGlobalIsFreeze) &&
           holder->defFunction("scheduleGlobalTime", &H::s_scheduleGlobalTime);
}
} // namespace Ostrel
