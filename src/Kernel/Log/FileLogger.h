#pragma once

#include "Kernel/Log/Logger.h"
#include "Kernel/Files/StreamInterface.h"

#include <ctime>
#include <string>

namespace Ostrel
{
// The log sink that writes every line it takes to an output stream (the log file of the user folder).
class FileLogger final : public LoggerInterface
{
public:
    explicit FileLogger(const OutputStreamInterfacePtr& stream) : m_stream(stream) {}

    void setVerboseLevel(int level) override { m_verboseLevel = level; }
    void setVerboseFlag(unsigned flag) override { m_verboseFlag = flag; }
    bool validMessage(int level, unsigned flag) const override
    {
        return logAccepts(m_verboseLevel, m_verboseFlag, level, flag);
    }
    void log(int, unsigned, const char* text, size_t size) override { m_stream->write(text, size); }
    void flush() override { m_stream->flush(); }

private:
    OutputStreamInterfacePtr m_stream;
    int m_verboseLevel = 3;
    unsigned m_verboseFlag = ~0u;
};

// The name of the log file: "Game.log", or in development mode "Game_" and the start time as
// year_month_day_hour_minute_second, every field after the year with two digits.
std::string makeLogFileName(bool developmentMode, const std::tm& startTime);
} // namespace Ostrel
