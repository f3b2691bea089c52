#pragma once

// The module functions that one script-method holder bound, by name, so that the holder can be taken away
// from all of them before it is deleted (its functions stay in the module until the interpreter stops).

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Script/Sapline/SaplineFunctorAdapter.h"
#include "Script/Sapline/SaplineKernel.h"

#include <vector>

namespace Ostrel
{
// The service of the interface's key; null after the error line "<function>: service '<key>' is not
// registered".
template <class Interface> Interface* needService(ServiceProviderInterface* provider, const char* function)
{
    Interface* service = getService<Interface>(provider);
    if (service == nullptr)
    {
        LOGGER_ERROR(provider)("%s: service '%s' is not registered", function, ServiceKey<Interface>::name);
    }
    return service;
}

class ScriptFunctionNames
{
public:
    // Adds the holder's member as the function `name` of the current module (a function of that name
    // already there is replaced) and remembers the name. False, with the line "<holderClass>::defFunction
    // function '<name>' not added", when the binding layer refused it.
    template <class P, class M>
    bool def(ServiceProviderInterface* provider, const char* holderClass, const char* name, P* holder,
             M member)
    {
        try
        {
            Sapline::def_functor(name, holder, member, nullptr);
        }
        catch (const Sapline::Sapline_exception&)
        {
            Sapline::check_error();
            LOGGER_ERROR(provider)("%s::defFunction function '%s' not added", holderClass, name);
            return false;
        }
        m_names.push_back(name);
        return true;
    }

    // Takes the holder away from every function remembered: calls fail from then on without reaching it.
    void detach()
    {
        for (const char* name : m_names)
        {
            Sapline::detach_functor_holder(nullptr, name);
        }
        m_names.clear();
    }

private:
    std::vector<const char*> m_names;
};
} // namespace Ostrel
