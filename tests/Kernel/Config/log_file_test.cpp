#include "Kernel/Config/ConfigTestKernel.h"
#include "Kernel/Log/FileLogger.h"
#include "Support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

TEST(LogFile, FileSinkWritesGameLogOrTheTimeStampedFileOfTheFolder)
{
    ConfigTestKernel kernel;
    ASSERT_TRUE(kernel.mounted());
    std::tm start = {};
    start.tm_year = 2026 - 1900;
    start.tm_mon = 11;
    start.tm_mday = 24;
    start.tm_hour = 18;
    start.tm_min = 5;
    start.tm_sec = 0;

    for (bool development : {false, true})
    {
        SCOPED_TRACE(development ? "development" : "release");
        const std::string name = makeLogFileName(development, start);
        {
            // The log file as the platform host opens it: an output file of a folder group.
            OutputStreamInterfacePtr stream = kernel.create(name.c_str());
            ASSERT_NE(stream, nullptr);
            FileLogger logger(stream);
            ASSERT_TRUE(kernel.logService()->registerLogger(&logger));
            LOGGER_ERROR(kernel.provider())("first line %d", 1);
            LOGGER_INFO(kernel.provider())("second line");
            // The service takes level 4, the file sink stops at its own verbosity of 3.
            LOGGER_VERBOSE(kernel.provider())("not in the file");
            kernel.logService()->unregisterLogger(&logger);
        }
        EXPECT_EQ(kernel.read(name), "first line 1\nsecond line\n");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(kernel.dir().path() / "Game.log"));
    EXPECT_TRUE(std::filesystem::is_regular_file(kernel.dir().path() / "Game_2026_12_24_18_05_00.log"));
}

TEST(LogFile, AFullDiskUnderTheLogFileLogsItsFailureToTheOtherSinks)
{
    ConfigTestKernel kernel;
    ASSERT_TRUE(kernel.mounted());
    OutputStreamInterfacePtr stream = kernel.create("Game.log");
    ASSERT_NE(stream, nullptr);
    FileLogger logger(stream);
    ASSERT_TRUE(kernel.logService()->registerLogger(&logger));
    {
        // The file may hold 8 bytes: the first line fits, the second fails to be written. The file's
        // stream logs that failure while the log service delivers the line to it.
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.active());
        LOGGER_ERROR(kernel.provider())("fits\n");
        LOGGER_ERROR(kernel.provider())("does not fit");
        LOGGER_ERROR(kernel.provider())("nor %s", "this");
    }
    kernel.logService()->unregisterLogger(&logger);

    EXPECT_EQ(kernel.read("Game.log").substr(0, 5), "fits\n");
    const std::string text = kernel.logger().text();
    EXPECT_NE(text.find("does not fit\n"), std::string::npos);
    EXPECT_NE(text.find("nor this\n"), std::string::npos);
    // Each failed write is reported once, to the sinks that did not fail.
    EXPECT_EQ(kernel.logger().countContaining("Win32OutputStream::write invalid 13"), 1u);
    EXPECT_EQ(kernel.logger().countContaining("Win32OutputStream::write invalid 9"), 1u);
}
