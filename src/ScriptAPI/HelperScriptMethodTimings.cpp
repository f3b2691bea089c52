// The timed linear interpolators: timing listeners of the player's scene timing manager that drive a
// float or a vec2f from a start to an end value and hand every step to a script callback.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/HelperScriptMethod.h"

#include "Nodes/PlayerServiceInterface.h"
#include "Nodes/ValueInterpolator.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/TimingManagerInterface.h"

namespace Ostrel
{
namespace
{
// One interpolator and its callback (one reference, given back at destroy). Each tick hands the callback
// (id, value, done); a removal hands it (id, None, False). Script errors of the callback are printed and
// ignored by the script service.
template <class T> class TimingInterpolatorLinear final : public TimingListener
{
public:
    // The callback must not be null, since its count is raised without a test. The interpolation
    // is started here too, so the listener is ready for its first tick as soon as it exists.
    TimingInterpolatorLinear(ServiceProviderInterface* provider, PyObject* cb, float time, const T& from,
                             const T& to)
        : m_serviceProvider(provider), m_cb(cb)
    {
        // The script may drop its function right after the call. Without this reference the
        // callback could be freed while ticks still need it.
        Py_INCREF(m_cb);
        // The time is in seconds; the interpolator counts milliseconds.
        m_interpolator.start(from, to, time);
    }
    // A copy would share the single reference, and two destroys would then give it back twice.
    TimingInterpolatorLinear(const TimingInterpolatorLinear&) = delete;
    TimingInterpolatorLinear& operator=(const TimingInterpolatorLinear&) = delete;

    // The interpolator advances before the script service is looked up, so time runs on and the
    // end is still reported when no callback can be made.
    bool onTimingUpdate(unsigned id, float timing) override
    {
        T value{};
        const bool done = m_interpolator.update(timing, value);
        ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
        if (script == nullptr)
        {
            return done;
        }
        // A float fits the call format directly, while a vector first has to become a Python
        // object. The choice is made at compile time, so neither type needs code for the other.
        if constexpr (std::is_same_v<T, float>)
        {
            // The "f" format reads a C double from the variable arguments, hence the cast.
            script->callFunction(m_cb, "(ifO)", static_cast<int>(id), static_cast<double>(value),
                                 done ? Py_True : Py_False);
        }
        else
        {
            PyObject* object = Sapline::ptr_nothrow(value);
            if (object == nullptr)
            {
                // The conversion's error is printed already.
                return done;
            }
            script->callFunction(m_cb, "(iOO)", static_cast<int>(id), object, done ? Py_True : Py_False);
            // The "O" format takes its own reference for the arguments, so the one made by the
            // conversion is given back here; without this each tick would leak an object.
            Py_DECREF(object);
        }
        return done;
    }

    // None as the value is what marks a removal, because False alone also comes with every step
    // before the last. The callback's reference is kept until destroy.
    void onTimingStop(unsigned id) override
    {
        ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
        if (script != nullptr)
        {
            script->callFunction(m_cb, "(iOO)", static_cast<int>(id), Py_None, Py_False);
        }
    }

    void destroy() override
    {
        // The reference goes back before the delete, while the member can still be read. Nothing
        // may touch the object after the delete.
        Py_DECREF(m_cb);
        delete this;
    }

private:
    // Being private, the destructor rules out stack objects and outside deletes, so a listener is
    // made with new and ends through destroy.
    ~TimingInterpolatorLinear() = default;

    ServiceProviderInterface* m_serviceProvider;
    PyObject* m_cb;
    ValueInterpolatorLinear<T> m_interpolator;
};
} // namespace

// Null means either no player service or a player without a manager; the second case is logged
// here under the calling function's name.
TimingManagerInterface* HelperScriptMethod::timingManager_(const char* function) const
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>(function);
    if (player == nullptr)
    {
        return nullptr;
    }
    TimingManagerInterface* timings = player->getTimingManager();
    if (timings == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s: the player has no timing manager", function);
    }
    return timings;
}

// The local and global float functions share this body and differ in the flag and the name for the
// log. The result is the manager's id for the timing, or 0 when there is no manager.
uint32_t HelperScriptMethod::addInterpolatorFloat_(const char* function, bool global, float time, float from,
                                                   float to, PyObject* cb)
{
    TimingManagerInterface* timings = timingManager_(function);
    if (timings == nullptr)
    {
        return 0;
    }
    // The listener is created only once a manager is known, so the early return has nothing to
    // free. No pointer to it is kept here; it lives on with the manager.
    return timings->timing(false, global, 0.f,
                           new TimingInterpolatorLinear<float>(m_serviceProvider, cb, time, from, to));
}

// This is the vector counterpart of addInterpolatorFloat_, with the same order of steps and the
// same 0 on failure.
uint32_t HelperScriptMethod::addInterpolatorVector_(const char* function, bool global, float time,
                                                    const gx::vec2f& from, const gx::vec2f& to, PyObject* cb)
{
    TimingManagerInterface* timings = timingManager_(function);
    if (timings == nullptr)
    {
        return 0;
    }
    return timings->timing(false, global, 0.f,
                           new TimingInterpolatorLinear<gx::vec2f>(m_serviceProvider, cb, time, from, to));
}

uint32_t HelperScriptMethod::s_addInterpolatorLinearFloat(float time, float from, float to, PyObject* cb)
{
    return addInterpolatorFloat_("addInterpolatorLinearFloat", false, time, from, to, cb);
}

uint32_t HelperScriptMethod::s_addInterpolatorLinearVector(float time, const gx::vec2f& from,
                                                           const gx::vec2f& to, PyObject* cb)
{
    return addInterpolatorVector_("addInterpolatorLinearVector", false, time, from, to, cb);
}

uint32_t HelperScriptMethod::s_addGlobalInterpolatorLinearFloat(float time, float from, float to,
                                                                PyObject* cb)
{
    return addInterpolatorFloat_("addGlobalInterpolatorLinearFloat", true, time, from, to, cb);
}

uint32_t HelperScriptMethod::s_addGlobalInterpolatorLinearVector(float time, const gx::vec2f& from,
                                                                 const gx::vec2f& to, PyObject* cb)
{
    return addInterpolatorVector_("addGlobalInterpolatorLinearVector", true, time, from, to, cb);
}

// The id is the one an add function returned. Those give 0 when nothing was started, so a script
// should check for that before it keeps an id for removal.
void HelperScriptMethod::s_removeTiming(uint32_t id)
{
    TimingManagerInterface* timings = timingManager_("removeTiming");
    if (timings != nullptr)
    {
        timings->remove(id);
    }
}
} // namespace Ostrel
