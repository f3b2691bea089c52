#pragma once

// Engine objects that keep one script object for their whole life (nodes, resources): the cast that
// hands that object to scripts, the class wrapper through which the script service makes it, and the
// registration of every class wrapper.

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/ScriptServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineRegistration.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/Scriptable.h"

#include <type_traits>

namespace Ostrel
{
// The cast of `T*`: wraps an object into its own script object (made on first request and kept by the
// object), so an object handed to scripts twice is the same script object; extraction is the binding
// layer's.
template <class T> class ScriptClassExtract : public Sapline::extract_class_type_ptr<T>
{
    static_assert(std::is_base_of_v<Scriptable, T>, "the class must keep its script object");

public:
    PyObject* wrap_value(T* const& value) override
    {
        if (value == nullptr)
        {
            return Sapline::ret_none();
        }
        PyObject* embed = static_cast<Scriptable*>(value)->getEmbed();
        if (embed == nullptr)
        {
            // The script service said why; the caller raises its own failure.
            return nullptr;
        }
        Sapline::incref(embed);
        return embed;
    }
};

namespace Detail
{
// Logs at error level that the object given to the wrapper of `className` is of another class.
void logWrongClass(ServiceProviderInterface* provider, Scriptable* scriptable, const char* className);
} // namespace Detail

// The class wrapper of the bound class `T`, given to the script service under `T`'s type name. Making it
// registers the cast of `T*`. Its `wrap` makes a holder of class `T` around the object only when the
// object really is a `T`: the service picks the wrapper by the object's type name, and a type name can
// name another class (a generator registered for every unknown name makes objects of its own class), in
// which case a holder of `T` would run `T`'s methods and upcasts on memory that is not a `T`.
template <class T> class ScriptClassWrapper final : public ScriptClassInterface
{
    static_assert(std::is_base_of_v<Scriptable, T>, "the class must keep its script object");

public:
    ScriptClassWrapper(ServiceProviderInterface* provider, const char* name)
        : m_serviceProvider(provider), m_name(name)
    {
        // Under the class id of T, where the look-up for `T*` arrives after the pointer type's own id.
        Sapline::registration_type_cast(Sapline::class_id<T>(),
                                        Sapline::type_cast_ptr(new ScriptClassExtract<T>));
    }

    PyObject* wrap(Scriptable* scriptable) override
    {
        if (scriptable == nullptr)
        {
            return nullptr;
        }
        T* object = dynamic_cast<T*>(scriptable);
        if (object == nullptr)
        {
            Detail::logWrongClass(m_serviceProvider, scriptable, m_name);
            return nullptr;
        }
        try
        {
            return Sapline::create_holder(Sapline::class_id<T>(), object);
        }
        catch (const Sapline::Sapline_exception&)
        {
            // The class is not bound (yet): printed, and no object.
            Sapline::check_error();
            LOGGER_ERROR(m_serviceProvider)("ScriptClassWrapper::wrap class '%s' is not registered", m_name);
            return nullptr;
        }
    }

private:
    ServiceProviderInterface* m_serviceProvider;
    const char* m_name;
};

// Gives the script service the wrapper of `T` under the type name `name` (a constant string made through
// the string service). False, with one log line, when the registration failed.
template <class T>
bool registerClassWrapper(ServiceProviderInterface* provider, ScriptServiceInterface* script,
                          const char* name)
{
    return Sapline::register_class(provider, name,
                                   [provider, script, name]
                                   {
                                       ScriptClassInterface* wrapper =
                                           new ScriptClassWrapper<T>(provider, name);
                                       script->setWrapper(Helper::stringizeString(provider, name), wrapper);
                                   });
}

// Gives the script service one wrapper per wrapped class (the node classes and the resources) under its
// type name, each registering the cast of its class. Runs before any of the classes is registered. False,
// with one log line, when a registration failed.
bool registerClassWrappers(ServiceProviderInterface* provider);
} // namespace Ostrel
