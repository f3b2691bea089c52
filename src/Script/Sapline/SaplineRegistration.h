#pragma once

// The guarded form of a class registration, and the conversion of an engine value that never throws.

#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineTypeCast.h"

namespace Ostrel
{
class ServiceProviderInterface;
}

namespace Sapline
{
namespace detail
{
// Prints the pending script error and logs the failed registration at error level.
void report_registration_failure(Ostrel::ServiceProviderInterface* provider, const char* name);
} // namespace detail

// Runs one class's registration chain (registrar, definitions, casts). A binding exception from it (a base
// that is not registered yet, a full id or scope table) ends in one log line and false, so it never
// reaches the start-up. `name` is the class's script name.
template <class F>
bool register_class(Ostrel::ServiceProviderInterface* provider, const char* name, F&& chain) noexcept
{
    try
    {
        chain();
        return true;
    }
    catch (const Sapline_exception&)
    {
    }
    catch (...)
    {
        error_cpp_exception();
    }
    detail::report_registration_failure(provider, name);
    return false;
}

// ptr<T> for engine code outside the adapters: a value that does not convert is printed to the error
// log and gives null, with no script error left pending.
template <class T> PyObject* ptr_nothrow(const T& value)
{
    try
    {
        return ptr<T>(value);
    }
    catch (const Sapline_exception&)
    {
        check_error();
        return nullptr;
    }
}
} // namespace Sapline
