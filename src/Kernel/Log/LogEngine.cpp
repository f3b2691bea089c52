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
        if (t_delivery != nullptr && t_delivery->engine == this)
        {
            // A line logged by a sink while this thread delivers a line to it (the stream of a log file
            // on a full disk reports its failed write): the lock is this thread's already.
            deliverNested_(level, flag, text, size);
            return;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        Delivery delivery(this);
        for (LoggerInterface* logger : m_loggers)
        {
            if (logger->validMessage(level, flag))
            {
                delivery.sink = logger;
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
    // The delivery that runs on this thread, so that a line a sink logs from inside its log call does not
    // take the lock again.
    struct Delivery
    {
        explicit Delivery(const LogEngine* owner) : engine(owner), outer(t_delivery) { t_delivery = this; }
        ~Delivery() { t_delivery = outer; }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

        const LogEngine* engine;
        const LoggerInterface* sink = nullptr; // the sink being written to
        bool nested = false;                   // a line of that sink is being delivered
        Delivery* outer;                       // a delivery of another log service further up this stack
    };
    static thread_local Delivery* t_delivery;

    // The line goes to every sink but the one that logged it, which would fail the same way; a line logged
    // while such a line is delivered is dropped, so a failing sink cannot recurse.
    void deliverNested_(int level, unsigned flag, const char* text, size_t size)
    {
        Delivery& delivery = *t_delivery;
        if (delivery.nested)
        {
            return;
        }
        delivery.nested = true;
        for (LoggerInterface* logger : m_loggers)
        {
            if (logger != delivery.sink && logger->validMessage(level, flag))
            {
                logger->log(level, flag, text, size);
            }
        }
        delivery.nested = false;
    }

    // Read without the lock by validMessage on any thread; written during start-up only.
    std::atomic<int> m_verboseLevel{0};
    std::atomic<unsigned> m_verboseFlag{0};

    std::mutex m_mutex;
    std::vector<LoggerInterface*> m_loggers;
};

thread_local LogEngine::Delivery* LogEngine::t_delivery = nullptr;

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
