#pragma once

#include "Kernel/Log/Logger.h"
#include "Shims/Win32/Windows.h"

#include <cstdio>

namespace Ostrel
{
// The log sink of " -console ": every line it takes goes to the console, errors in red, warnings in yellow
// and info lines in cyan.
class ConsoleLogger final : public LoggerInterface
{
public:
    explicit ConsoleLogger(ServiceProviderInterface* provider);
    ~ConsoleLogger();
    ConsoleLogger(const ConsoleLogger&) = delete;
    ConsoleLogger& operator=(const ConsoleLogger&) = delete;

    // Attaches to the parent's console or opens one of the process's own, and binds the standard streams
    // to it.
    void createConsole();

    void setVerboseLevel(int level) override { m_verboseLevel = level; }
    void setVerboseFlag(unsigned flag) override { m_verboseFlag = flag; }
    bool validMessage(int level, unsigned flag) const override;
    void log(int level, unsigned flag, const char* text, size_t size) override;
    void flush() override {}

    bool isConsoleCreated() const { return m_createConsole; }

private:
    [[maybe_unused]] ServiceProviderInterface* m_serviceProvider;
    int m_verboseLevel = 3;
    unsigned m_verboseFlag = ~0u;
    bool m_createConsole = false;

    HANDLE m_colourHandle = nullptr;
    HANDLE m_stdOutHandle = nullptr;
    HANDLE m_stdInHandle = nullptr;
    HANDLE m_stdErrHandle = nullptr;
    int m_stdOutDescriptor = -1;
    int m_stdInDescriptor = -1;
    int m_stdErrDescriptor = -1;
    FILE* m_stdOutStream = nullptr;
    FILE* m_stdInStream = nullptr;
    FILE* m_stdErrStream = nullptr;
};
} // namespace Ostrel
