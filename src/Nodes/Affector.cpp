/*
 * Manages an affector's script callback, holding one counted reference from initialize to
 * destruction and reaching script through the service provider, and puts off destruction while a
 * step is running.
 */
#include "Nodes/Affector.h"

#include "Kernel/Core/ServiceCell.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptServiceInterface.h"
#include "Script/Scriptable.h"

namespace Ostrel
{
Affector::~Affector()
{
    // First, so that no script code the callback's release may run reaches this affector.
    m_scriptHolders.unbind();
    // Without a running interpreter the pointer is only dropped, since a decref needs one.
    if (m_callback != nullptr && Sapline::is_initialized())
    {
        Sapline::decref(m_callback);
    }
    m_callback = nullptr;
}

void Affector::initialize(ServiceProviderInterface* provider, PyObject* callback, uint32_t type)
{
    m_serviceProvider = provider;
    // Taken before the old reference is given back, so passing the callback already held cannot
    // free it in between.
    Sapline::incref(callback);
    if (m_callback != nullptr)
    {
        Sapline::decref(m_callback);
    }
    m_callback = callback;
    m_type = type;
}

bool Affector::_destroy()
{
    // With two nested steps, the inner one's destroy still finds m_steps at 1 and is refused; the
    // outer one's finds 0 and passes.
    if (m_steps != 0)
    {
        m_destroyAsked = true;
        return false;
    }
    return true;
}

void Affector::call_(PyObject* target, bool end)
{
    if (m_callback == nullptr || Sapline::is_none(m_callback))
    {
        return;
    }
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script == nullptr)
    {
        return;
    }
    script->callFunction(m_callback, "(OiO)", target, static_cast<int>(m_id), Sapline::get_bool(end));
}

void Affector::call_(Scriptable* target, bool end)
{
    if (m_callback == nullptr || Sapline::is_none(m_callback))
    {
        return;
    }
    PyObject* embed = target != nullptr ? target->getEmbed() : nullptr;
    call_(embed != nullptr ? embed : Sapline::get_none(), end);
}
} // namespace Ostrel
