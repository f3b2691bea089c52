#pragma once

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>

namespace Ostrel
{
// Log levels: lower is more important. 2 and 4 serve only as verbosity thresholds.
enum LogLevel : int
{
    LM_ERROR = 0,
    LM_WARNING = 1,
    LM_MESSAGE = 2,
    LM_INFO = 3,
    LM_VERBOSE = 4
};

// Flag 1 marks profiler lines.
enum LogFlag : unsigned
{
    LF_NONE = 0,
    LF_PROFILER = 1
};

// A log sink. No virtual destructor: whoever made a sink destroys it.
class LoggerInterface
{
public:
    virtual void setVerboseLevel(int level) = 0;
    virtual void setVerboseFlag(unsigned flag) = 0;
    virtual bool validMessage(int level, unsigned flag) const = 0;
    virtual void log(int level, unsigned flag, const char* text, size_t size) = 0;
    virtual void flush() = 0;

protected:
    ~LoggerInterface() = default;
};

class LogServiceInterface : public ServiceInterface
{
public:
    virtual void setVerboseLevel(int level) = 0;
    virtual void setVerboseFlag(unsigned flag) = 0;
    virtual bool validMessage(int level, unsigned flag) const = 0;
    virtual void logMessage(int level, unsigned flag, const char* text, size_t size) = 0;
    virtual bool registerLogger(LoggerInterface* logger) = 0;
    virtual void unregisterLogger(LoggerInterface* logger) = 0;

protected:
    ~LogServiceInterface() = default;
};

OSTREL_SERVICE_KEY(LogServiceInterface, "LogService");

bool createLogEngine(LogServiceInterface** out);
void destroyLogEngine(LogServiceInterface* service);

// The acceptance rule shared by the service and every sink.
inline bool logAccepts(int verbosity, unsigned mask, int level, unsigned flag)
{
    if (verbosity < level)
    {
        return false;
    }
    if (flag == 0)
    {
        return true;
    }
    return (flag & mask) != 0;
}

// One log line, built on the caller's stack.
class LoggerOperator
{
public:
    static constexpr size_t BufferSize = 2048; // 2046 characters, the newline and the terminating zero
    static constexpr size_t MaxTextSize = 2046;

    LoggerOperator(LogServiceInterface* log, int level, unsigned flag)
        : m_log(log), m_level(level), m_flag(flag)
    {
    }

    // Formats printf-style and delivers the line with a newline appended.
    const LoggerOperator& operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Delivers an already formatted text unchanged.
    void logMessage(const char* text, size_t size) const;

private:
    LogServiceInterface* m_log;
    int m_level;
    unsigned m_flag;
};

// The log service of a provider, through its process-wide cell.
inline LogServiceInterface* logService(const ServiceProviderInterface* provider)
{
    return getService<LogServiceInterface>(provider);
}

inline bool logValid(const ServiceProviderInterface* provider, int level, unsigned flag)
{
    LogServiceInterface* log = logService(provider);
    return log != nullptr && log->validMessage(level, flag);
}
} // namespace Ostrel

// Usage: LOGGER_ERROR(m_serviceProvider)("RenderEngine::renderObject2D max render objects %d", count);
// The line is formatted only when the log service takes it.
#define LOGGER_LEVEL(provider, level, flag)                                                                  \
    if (!::Ostrel::logValid((provider), (level), (flag)))                                                    \
    {                                                                                                        \
    }                                                                                                        \
    else                                                                                                     \
        ::Ostrel::LoggerOperator(::Ostrel::logService(provider), (level), (flag))

#define LOGGER_ERROR(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_ERROR, ::Ostrel::LF_NONE)
#define LOGGER_WARNING(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_WARNING, ::Ostrel::LF_NONE)
#define LOGGER_MESSAGE(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_MESSAGE, ::Ostrel::LF_NONE)
#define LOGGER_INFO(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_INFO, ::Ostrel::LF_NONE)
#define LOGGER_VERBOSE(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_VERBOSE, ::Ostrel::LF_NONE)
#define LOGGER_PROFILER(provider) LOGGER_LEVEL(provider, ::Ostrel::LM_INFO, ::Ostrel::LF_PROFILER)
