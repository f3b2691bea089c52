/*
 * Follows a log line from the LOGGER macros, which find the log service through the provider, to
 * the sinks registered with it. The service filters by its own level and flag mask, and each sink
 * can then refuse the line by its own filter. Formatting adds the newline, cuts long text and
 * replaces text that cannot be formatted, while preformatted text skips all of that. The file sink
 * and the naming of log files are checked on their own, without the service.
 */
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/FileLogger.h"
#include "Kernel/Log/Logger.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;

namespace
{
struct LogFixture : ::testing::Test
{
    LogFixture()
    {
        createServiceProvider(&provider);
        createLogEngine(&log);
        provider->registerService("LogService", log);
        log->registerLogger(&sink);
    }
    ~LogFixture() override
    {
        // Taken down in reverse order of setup: the sink leaves while the service still exists,
        // and the provider goes last.
        log->unregisterLogger(&sink);
        destroyLogEngine(log);
        destroyServiceProvider(provider);
    }
    ServiceProviderInterface* provider = nullptr;
    LogServiceInterface* log = nullptr;
    Tests::CaptureLogger sink;
};
} // namespace

TEST_F(LogFixture, LevelAndFlagFiltering)
{
    struct Case
    {
        int verbosity;
        unsigned mask;
        int level;
        unsigned flag;
        bool taken;
    };
    // A message passes when its level is at most the verbosity and its flag is either 0 or shares
    // a bit with the mask. With verbosity 4, level 3 and flag 1, mask 2 refuses (2 & 1 = 0) and
    // mask 3 accepts (3 & 1 = 1).
    const Case cases[] = {
        {0, 0, 0, 0, true}, {0, 0, 1, 0, false}, {0, 0, 0, 1, false}, {0, 1, 0, 1, true},
        {2, 0, 2, 0, true}, {2, 0, 3, 0, false}, {4, 2, 3, 1, false}, {4, 3, 3, 1, true},
    };
    for (const Case& c : cases)
    {
        log->setVerboseLevel(c.verbosity);
        log->setVerboseFlag(c.mask);
        EXPECT_EQ(log->validMessage(c.level, c.flag), c.taken)
            << c.verbosity << " " << c.mask << " " << c.level << " " << c.flag;
    }

    log->setVerboseLevel(0);
    log->setVerboseFlag(0);
    LOGGER_ERROR(provider)("kept %d", 1);
    LOGGER_WARNING(provider)("dropped %d", 2);
    LOGGER_PROFILER(provider)("dropped too");
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].text, "kept 1\n");
}

TEST_F(LogFixture, SinkFiltersByItsOwnVerbosity)
{
    log->setVerboseLevel(4);
    // The service lets both lines through at level 4, so only the sink's own limit can drop the
    // second.
    sink.setVerboseLevel(3);
    LOGGER_INFO(provider)("level three");
    LOGGER_VERBOSE(provider)("level four");
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].level, 3);
}

TEST_F(LogFixture, LongLinesAreCutWithTheirNewline)
{
    log->setVerboseLevel(0);
    std::string longText(3000, 'x');
    LOGGER_ERROR(provider)("%s", longText.c_str());
    LOGGER_ERROR(provider)("%s", "");
    // The longest text that still fits whole: 2046 characters plus the newline make 2047. The 3000
    // characters above are cut to that same length, with the newline kept.
    std::string exact(2046, 'y');
    LOGGER_ERROR(provider)("%s", exact.c_str());
    auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), 2047u);
    EXPECT_EQ(lines[0].text, std::string(2046, 'x') + "\n");
    EXPECT_EQ(lines[1].text, "\n");
    EXPECT_EQ(lines[2].text, exact + "\n");
}

TEST_F(LogFixture, UnformattableTextIsReplaced)
{
    log->setVerboseLevel(0);
    // A wide character that the C locale cannot encode makes the formatter fail.
    const wchar_t bad[] = {static_cast<wchar_t>(0x20AC), 0};
    LoggerOperator(log, 0, 0)("%ls", bad);
    auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "LoggerOperator::operator invalid message :(\n");
    // The size handed to the sink covers the newline but no terminating zero.
    EXPECT_EQ(lines[0].text.size(), 44u);
}

TEST_F(LogFixture, SinksRegisterOnceAndFlushOnRemoval)
{
    Tests::CaptureLogger second;
    EXPECT_TRUE(log->registerLogger(&second));
    EXPECT_FALSE(log->registerLogger(&second));
    log->setVerboseLevel(0);
    LOGGER_ERROR(provider)("once");
    EXPECT_EQ(second.lines().size(), 1u);
    log->unregisterLogger(&second);
    EXPECT_EQ(second.flushes(), 1);
    // The second removal finds nothing, so it must not flush again.
    log->unregisterLogger(&second);
    EXPECT_EQ(second.flushes(), 1);
    LOGGER_ERROR(provider)("after");
    EXPECT_EQ(second.lines().size(), 1u);
}

TEST_F(LogFixture, PreformattedTextPassesUnchanged)
{
    log->setVerboseLevel(1);
    // The size rules, not the terminating zero: four of the seven characters pass, and no newline
    // is added.
    LoggerOperator(log, 1, 0).logMessage("partial", 4);
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].text, "part");
}

TEST(LogFileName, PlainAndDevelopmentNames)
{
    std::tm time = {};
    // tm_year counts from 1900 and tm_mon from 0, so month 0 appears as 01 in the name.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 3;
    time.tm_sec = 9;
    EXPECT_EQ(makeLogFileName(false, time), "Game.log");
    EXPECT_EQ(makeLogFileName(true, time), "Game_2026_01_05_07_03_09.log");
}

namespace
{
// An output stream into a string, standing in for the file system's streams.
class StringOutput final : public OutputStreamInterface
{
public:
    bool write(const void* data, size_t size) override
    {
        m_text.append(static_cast<const char*>(data), size);
        return true;
    }
    bool flush() override
    {
        ++m_flushes;
        return true;
    }
    std::string m_text;
    int m_flushes = 0;
};
} // namespace

TEST(FileLoggerSink, WritesExactlyTheBytesAndFlushes)
{
    // Declared before the stream pointer, so the last reference is released while the factory
    // still exists.
    FactoryDefault<StringOutput> factory;
    auto* raw = static_cast<StringOutput*>(factory.createObject());
    OutputStreamInterfacePtr stream(raw);
    {
        FileLogger logger(stream);
        EXPECT_TRUE(logger.validMessage(3, 0));
        EXPECT_FALSE(logger.validMessage(4, 0));
        // A new file logger takes levels up to 3 and, without any mask being set, a flagged
        // message too.
        EXPECT_TRUE(logger.validMessage(0, 0x80));
        logger.log(0, 0, "line\nrest", 5);
        logger.flush();
        EXPECT_EQ(raw->m_text, "line\n");
        EXPECT_EQ(raw->m_flushes, 1);
    }
    // The logger held a reference of its own and has released it, leaving only the one in stream.
    EXPECT_EQ(raw->getReference(), 1);
}
