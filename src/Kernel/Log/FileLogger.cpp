/*
 * Derives the log file's name purely from its arguments, reading no clock.
 */
#include "Kernel/Log/FileLogger.h"

#include <cstdio>

namespace Ostrel
{
std::string makeLogFileName(bool developmentMode, const std::tm& startTime)
{
    if (!developmentMode)
    {
        return "Game.log";
    }
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "Game_2024_01".
    std::snprintf(name, sizeof(name), "Game_%d_%02d_%02d_%02d_%02d_%02d.log", startTime.tm_year + 1900,
                  startTime.tm_mon + 1, startTime.tm_mday, startTime.tm_hour, startTime.tm_min,
                  startTime.tm_sec);
    return name;
}
} // namespace Ostrel
