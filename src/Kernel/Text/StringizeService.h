#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>
#include <string>

namespace Ostrel
{
using Tolvex::const_string;

class StringizeServiceInterface : public ServiceInterface
{
public:
    // Makes `out` a value with the given text (size bytes, zero bytes allowed).
    virtual bool stringize(const char* text, size_t size, const_string& out) = 0;

protected:
    ~StringizeServiceInterface() = default;
};

OSTREL_SERVICE_KEY(StringizeServiceInterface, "StringizeService");

bool createStringizeService(StringizeServiceInterface** out);
void destroyStringizeService(StringizeServiceInterface* service);

namespace Helper
{
// Text to const_string through the string service of the provider.
const_string stringizeString(ServiceProviderInterface* provider, const char* text);
const_string stringizeStringSize(ServiceProviderInterface* provider, const char* text, size_t size);
const_string stringizeString(ServiceProviderInterface* provider, const std::string& text);
} // namespace Helper
} // namespace Ostrel
