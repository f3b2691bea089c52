/*
 * Checks which messages the console sink accepts and what its output looks like. The filter is
 * tested on a logger in this process that never opens a console. The output is tested in a child
 * that logs one line per level and then prints whether the sink created a console, once on a
 * pseudo-terminal and once on pipes.
 */
#include "Platform/ConsoleLogger.h"
#include "Platform/Process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

TEST(ConsoleLogger, TakesLinesUpToItsVerbosityAndByFlag)
{
    ConsoleLogger logger(nullptr);
    EXPECT_TRUE(logger.validMessage(LM_ERROR, 0));
    EXPECT_TRUE(logger.validMessage(LM_INFO, 0));
    // The default level lets information through and stops verbose lines, which is why the child's
    // "verbose line" is in neither expected output below.
    EXPECT_FALSE(logger.validMessage(LM_VERBOSE, 0));
    EXPECT_TRUE(logger.validMessage(LM_INFO, LF_PROFILER));
    logger.setVerboseFlag(0);
    // A flagged message needs its flag switched on as well as a fitting level; unflagged ones
    // still pass with the flags at 0.
    EXPECT_FALSE(logger.validMessage(LM_INFO, LF_PROFILER));
    EXPECT_TRUE(logger.validMessage(LM_INFO, 0));
    logger.setVerboseLevel(LM_VERBOSE);
    EXPECT_TRUE(logger.validMessage(LM_VERBOSE, 0));
    logger.setVerboseLevel(LM_ERROR);
    EXPECT_FALSE(logger.validMessage(LM_WARNING, 0));
    EXPECT_FALSE(logger.isConsoleCreated());
}

TEST(ConsoleLogger, TerminalLinesAreColouredByLevelAndTheColourIsRestored)
{
    ChildProcess child({"console"}, true);
    ASSERT_TRUE(child.started());
    // Reads to the end before waiting, so the child cannot block on output that nobody takes.
    const std::string output = child.readAll();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // Started from a terminal: the sink attaches to it and opens no console of its own.
    const std::string expected = "console ready..\n"
                                 "\x1b[0;31merror line\n\x1b[0m"
                                 "\x1b[0;33mwarning line\n\x1b[0m"
                                 "message line\n"
                                 "\x1b[0;36minfo line\n\x1b[0m"
                                 "allocated 0\n";
    EXPECT_EQ(output, expected);
}

TEST(ConsoleLogger, WithoutATerminalItOpensItsOwnConsoleAndWritesPlainText)
{
    ChildProcess child({"console"}, false);
    ASSERT_TRUE(child.started());
    const std::string output = child.readAll();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "console ready..\n"
                      "error line\n"
                      "warning line\n"
                      "message line\n"
                      "info line\n"
                      "allocated 1\n");
}
