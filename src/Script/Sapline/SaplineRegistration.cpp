/*
 * Non-template tail of register_class's failure path, which keeps the logger out of the header; a
 * null name is logged as empty.
 */
#include "Script/Sapline/SaplineRegistration.h"

#include "Kernel/Log/Logger.h"

namespace Sapline::detail
{
void report_registration_failure(Ostrel::ServiceProviderInterface* provider, const char* name)
{
    check_error();
    LOGGER_ERROR(provider)("Sapline: registration of class '%s' failed", name != nullptr ? name : "");
}
} // namespace Sapline::detail
