#pragma once

// What every script-method holder of the script API shares: the service look-up with its line, and the
// module functions it binds, remembered so that they can be taken away from it before it is deleted.

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Script/Sapline/SaplineFunctorAdapter.h"
#include "Script/Sapline/SaplineKernel.h"

#include <vector>

namespace Ostrel
{
template <class Holder> class ScriptMethodHolder
{
public:
    ScriptMethodHolder(ServiceProviderInterface* provider, const char* className)
        : m_serviceProvider(provider), m_className(className)
    {
    }
    ScriptMethodHolder(const ScriptMethodHolder&) = delete;
    ScriptMethodHolder& operator=(const ScriptMethodHolder&) = delete;

    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

    // The service of the interface's key; null after the error line "<function>: service '<key>' is not
    // registered".
    template <class Interface> Interface* need(const char* function) const
    {
        Interface* service = getService<Interface>(m_serviceProvider);
        if (service == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("%s: service '%s' is not registered", function, ServiceKey<Interface>::name);
        }
        return service;
    }

    // Adds the member as the module function `name` of the current module and remembers the name, so that
    // `detachFunctions` can take this holder away from it. False, with one line, when the binding layer
    // refused it.
    template <class M> bool defFunction(const char* name, M member)
    {
        try
        {
            Sapline::def_functor(name, static_cast<Holder*>(this), member, nullptr);
        }
        catch (const Sapline::Sapline_exception&)
        {
            Sapline::check_error();
            LOGGER_ERROR(m_serviceProvider)("%s::defFunction function '%s' not added", m_className, name);
            return false;
        }
        m_functions.push_back(name);
        return true;
    }

protected:
    ~ScriptMethodHolder() = default;

    // Takes this holder away from every module function it bound: calls fail from then on without reaching
    // it.
    void detachFunctions()
    {
        for (const char* name : m_functions)
        {
            Sapline::detach_functor_holder(nullptr, name);
        }
        m_functions.clear();
    }

    ServiceProviderInterface* m_serviceProvider;

private:
    const char* m_className;
    std::vector<const char*> m_functions;
};
} // namespace Ostrel
