#include "Kernel/Log/Logger.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Ostrel
{
class LogEngine final : public ServiceBase<LogServiceInterface>
{
public:
    ~LogEngine()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (LoggerInterface* logger : m_loggers)
        {
            logger->flush();
        }
    }

    void setVerboseLevel(int level) override { m_verboseLevel = level; }
    void setVerboseFlag(unsigned flag) override { m_verboseFlag = flag; }

    bool validMessage(int level, unsigned flag) const override
    {
        return logAccepts(m_verboseLevel, m_verboseFlag, level, flag);
    }

    void logMessage(int level, unsigned flag, const char* text, size_t size) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (LoggerInterface* logger : m_loggers)
        {
            if (logger->validMessage(level, flag))
            {
                logger->log(level, flag, text, size);
            }
        }
    }

    bool registerLogger(LoggerInterface* logger) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (std::find(m_loggers.begin(), m_loggers.end(), logger) != m_loggers.end())
        {
            return false;
        }
        m_loggers.push_back(logger);
        return true;
    }

    void unregisterLogger(LoggerInterface* logger) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = std::find(m_loggers.begin(), m_loggers.end(), logger);
        if (found == m_loggers.end())
        {
            return;
        }
        logger->flush();
        m_loggers.erase(found);
    }

private:
    // Read without the lock by validMessage on any thread; written during start-up only.
    std::atomic<int> m_verboseLevel{0};
    std::atomic<unsigned> m_verboseFlag{0};

    std::mutex m_mutex;
    std::vector<LoggerInterface*> m_loggers;
};

bool createLogEngine(LogServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new LogEngine();
    return true;
}

void destroyLogEngine(LogServiceInterface* service)
{
    delete static_cast<LogEngine*>(service);
}

const LoggerOperator& LoggerOperator::operator()(const char* format, ...) const
{
    char buffer[BufferSize];
    va_list args;
    va_start(args, format);
    int result = std::vsnprintf(buffer, MaxTextSize + 1, format, args);
    va_end(args);
    if (result < 0)
    {
        static const char invalid[] = "LoggerOperator::operator invalid message :(\n";
        m_log->logMessage(m_level, m_flag, invalid, sizeof(invalid) - 1);
        return *this;
    }
    size_t length = std::min(static_cast<size_t>(result), MaxTextSize);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    m_log->logMessage(m_level, m_flag, buffer, length + 1);
    return *this;
}

void LoggerOperator::logMessage(const char* text, size_t size) const
{
    m_log->logMessage(m_level, m_flag, text, size);
}
} // namespace Ostrel
