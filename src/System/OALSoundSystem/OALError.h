#pragma once

namespace Ostrel
{
class ServiceProviderInterface;

// Reads alGetError; a pending error is logged with the call site, its code and its text. Answers true
// when an error was pending.
bool checkOALError(ServiceProviderInterface* provider, const char* file, int line);
} // namespace Ostrel

#define OAL_CHECK_ERROR(provider) ::Ostrel::checkOALError((provider), __FILE__, __LINE__)
