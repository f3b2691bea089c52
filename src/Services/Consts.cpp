/*
 * Fills the engine's fixed names by expanding the shared name list into one assignment per member,
 * and creates and destroys the object that holds them.
 */
#include "Services/Consts.h"

#include "Kernel/Text/StringizeService.h"

namespace Ostrel
{
namespace
{
void setConst(ServiceProviderInterface* provider, const_string& member, const char* text, size_t size)
{
    const_string value = Helper::stringizeStringSize(provider, text, size);
    // On a repeated initialize the texts compare equal, so the member is not written again.
    if (member == value)
    {
        return;
    }
    member = value;
}
} // namespace

void Consts::setServiceProvider(ServiceProviderInterface* provider)
{
    m_serviceProvider = provider;
}

ServiceProviderInterface* Consts::getServiceProvider() const
{
    return m_serviceProvider;
}

bool Consts::initialize()
{
// sizeof counts the terminator, so "dir" gives 4 - 1 = 3 characters.
#define OSTREL_CONSTS_INITIALIZE(name) setConst(m_serviceProvider, c_##name, #name, sizeof(#name) - 1);
    OSTREL_CONSTS_NAMES(OSTREL_CONSTS_INITIALIZE)
#undef OSTREL_CONSTS_INITIALIZE
    return true;
}

bool createConsts(Consts** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Consts();
    return true;
}

void destroyConsts(Consts* consts)
{
    delete consts;
}
} // namespace Ostrel
