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
    // The getter arrives as a member pointer, so one body serves the timing manager and both
    // schedule managers. The manager is asked for afresh on each call and never cached here, so a
    // player that makes its managers later is picked up without further work.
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

// Returns 0 when nothing was scheduled. The manager is tested first, so a callback that cannot be
// called is reported only when there is a manager to schedule on.
uint32_t schedule_(ServiceProviderInterface* provider, const char* function, ScheduleManagerInterface* manager,
                   float timing, PyObject* cb)
{
    if (manager == nullptr || !isCallableOrSay(provider, function, cb))
    {
        return 0;
    }
    // The listener is allocated only after both checks have passed, so no early return can leak
    // it. It holds its own reference to the callback and ends through its destroy(), not through a
    // delete here.
    return manager->schedule(timing, new NodeScriptMethod::PyObjectScheduleListener(provider, cb));
}

// The operations of the scene and the global forms, on a manager that may be missing (its line is said).
void remove_(ScheduleManagerInterface* manager, uint32_t id)
{
    if (manager != nullptr)
    {
        manager->remove(id);
    }
}

void removeAll_(ScheduleManagerInterface* manager)
{
    if (manager != nullptr)
    {
        manager->removeAll();
    }
}

void freeze_(ScheduleManagerInterface* manager, uint32_t id, bool freeze)
{
    if (manager != nullptr)
    {
        manager->freeze(id, freeze);
    }
}

void freezeAll_(ScheduleManagerInterface* manager, bool freeze)
{
    if (manager != nullptr)
    {
        manager->freezeAll(freeze);
    }
}

bool isFreeze_(ScheduleManagerInterface* manager, uint32_t id)
{
    // A missing manager reads as not frozen; the script can tell the two apart only by the logged
    // line.
    return manager != nullptr && manager->isFreeze(id);
}

float time_(ScheduleManagerInterface* manager, uint32_t id)
{
    // As with the freeze query, 0 also stands for a missing manager, so a script cannot take it as
    // proof that the schedule has just begun.
    return manager != nullptr ? manager->time(id) : 0.f;
}
} // namespace

// Shared by the timings, the schedules and createAffector, which all call it before they build
// anything around the callback, so a refusal leaves nothing to undo.
bool isCallableOrSay(ServiceProviderInterface* provider, const char* function, PyObject* cb)
{
    if (PyCallable_Check(cb) != 0)
    {
        return true;
    }
    // The repr itself can fail and give null, which must not reach a %s conversion; the question
    // mark takes its place.
    const char* repr = Sapline::object_repr(cb);
    LOGGER_ERROR(provider)("%s: %s is not callable", function, repr != nullptr ? repr : "?");
    return false;
}

// --- Listeners ---

NodeScriptMethod::MyTimingListener::MyTimingListener(ServiceProviderInterface* provider, PyObject* cb)
    : m_serviceProvider(provider), m_cb(cb)
{
    // The listener needs its own reference because the script may drop its last one while the
    // timing is still running. The matching decref is in destroy().
    Sapline::incref(m_cb);
}

bool NodeScriptMethod::MyTimingListener::onTimingUpdate(unsigned id, float timing)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        // The script receives the id and the timing as a float. The "(if)" format reads an int and
        // a double from the variable arguments, so the casts must match it exactly.
        script->callFunction(m_cb, "(if)", static_cast<int>(id), static_cast<double>(timing));
    }
    // The callback's result is discarded and every update returns false, so a script cannot
    // influence the manager through what it returns.
    return false;
}

void NodeScriptMethod::MyTimingListener::onTimingStop(unsigned id)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script != nullptr)
    {
        // Updates and the stop share one callback, told apart by the second argument: for id 7 an
        // update may pass (7, 16.0), while the stop passes (7, True).
        script->callFunction(m_cb, "(iO)", static_cast<int>(id), Sapline::get_bool(true));
    }
}

void NodeScriptMethod::MyTimingListener::destroy()
{
    // Once the interpreter is shut down the reference count must not be touched any more, so the
    // reference is then simply abandoned and only the listener is freed.
    if (Sapline::is_initialized())
    {
        Sapline::decref(m_cb);
    }
    // The object frees itself, so it must come from new, and no caller may use it after destroy().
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
        // The flag says whether the schedule was cut short: for id 5 the callback gets (5, False)
        // on completion and (5, True) from onScheduleStop.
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
        // Gives back the reference taken in the constructor. Dropping the last one may destroy the
        // callable, so it happens while this listener is still whole.
        Sapline::decref(m_cb);
    }
    delete this;
}

// --- Timings ---

uint32_t NodeScriptMethod::s_timing(bool portion, bool global, float timing, PyObject* cb)
{
    TimingManagerInterface* manager =
        managerOf_(*this, "timing", &PlayerServiceInterface::getTimingManager, "scene timing manager");
    if (manager == nullptr || !isCallableOrSay(m_serviceProvider, "timing", cb))
    {
        return 0;
    }
    // Both flags go to the manager untouched. The global flag does not select another manager:
    // even when it is true, the timing is placed on the one getTimingManager returns.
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

// --- Schedules of the scene and global ones ---

uint32_t NodeScriptMethod::s_schedule(float timing, PyObject* cb)
{
    // The function name is passed twice because two places can report a failure: the manager
    // lookup, which runs first as an argument, and the callable check inside schedule_.
    return schedule_(m_serviceProvider, "schedule", scene_(*this, "schedule"), timing, cb);
}

void NodeScriptMethod::s_scheduleRemove(uint32_t id)
{
    remove_(scene_(*this, "scheduleRemove"), id);
}

void NodeScriptMethod::s_scheduleRemoveAll()
{
    removeAll_(scene_(*this, "scheduleRemoveAll"));
}

void NodeScriptMethod::s_scheduleFreeze(uint32_t id, bool freeze)
{
    freeze_(scene_(*this, "scheduleFreeze"), id, freeze);
}

void NodeScriptMethod::s_scheduleFreezeAll()
{
    // Freezing and resuming all schedules are one operation with opposite flags;
    // s_scheduleResumeAll makes the same call with false.
    freezeAll_(scene_(*this, "scheduleFreezeAll"), true);
}

void NodeScriptMethod::s_scheduleResumeAll()
{
    freezeAll_(scene_(*this, "scheduleResumeAll"), false);
}

bool NodeScriptMethod::s_scheduleIsFreeze(uint32_t id)
{
    return isFreeze_(scene_(*this, "scheduleIsFreeze"), id);
}

float NodeScriptMethod::s_scheduleTime(uint32_t id)
{
    return time_(scene_(*this, "scheduleTime"), id);
}

uint32_t NodeScriptMethod::s_scheduleGlobal(float timing, PyObject* cb)
{
    // Differs from s_schedule only in the manager. The returned id belongs to that manager, so it
    // has to go back to the scheduleGlobal functions and not to the scene ones, which would look
    // it up elsewhere.
    return schedule_(m_serviceProvider, "scheduleGlobal", global_(*this, "scheduleGlobal"), timing, cb);
}

void NodeScriptMethod::s_scheduleGlobalRemove(uint32_t id)
{
    remove_(global_(*this, "scheduleGlobalRemove"), id);
}

void NodeScriptMethod::s_scheduleGlobalRemoveAll()
{
    removeAll_(global_(*this, "scheduleGlobalRemoveAll"));
}

void NodeScriptMethod::s_scheduleGlobalFreeze(uint32_t id, bool freeze)
{
    freeze_(global_(*this, "scheduleGlobalFreeze"), id, freeze);
}

void NodeScriptMethod::s_scheduleGlobalFreezeAll()
{
    freezeAll_(global_(*this, "scheduleGlobalFreezeAll"), true);
}

void NodeScriptMethod::s_scheduleGlobalResumeAll()
{
    freezeAll_(global_(*this, "scheduleGlobalResumeAll"), false);
}

bool NodeScriptMethod::s_scheduleGlobalIsFreeze(uint32_t id)
{
    return isFreeze_(global_(*this, "scheduleGlobalIsFreeze"), id);
}

float NodeScriptMethod::s_scheduleGlobalTime(uint32_t id)
{
    return time_(global_(*this, "scheduleGlobalTime"), id);
}

// --- Registration ---

bool registerNodeTweenFunctions(NodeScriptMethod* holder)
{
    using H = NodeScriptMethod;
    // The strings are the names scripts call, so renaming one breaks scripts even though the C++
    // still compiles. The chain stops at the first registration that fails and returns false; the
    // functions defined before it are not taken back.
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
