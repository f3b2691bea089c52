#include "Kernel/Logger.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

using namespace Ostrel;

TEST(LogThreads, LinesFromTwoThreadsArriveWhole)
{
    Tests::TestKernel kernel;
    kernel.logService()->setVerboseLevel(0);
    constexpr int LinesPerThread = 10000;
    auto writer = [&](char tag) {
        for (int index = 0; index != LinesPerThread; ++index)
        {
            LOGGER_ERROR(kernel.provider())("%c line %05d %s", tag, index, "with some text to make it longer");
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    auto lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 2u * LinesPerThread);
    std::set<std::string> seen;
    for (const auto& line : lines)
    {
        ASSERT_EQ(line.text.size(), 46u) << line.text;
        ASSERT_EQ(line.text.back(), '\n');
        ASSERT_EQ(line.text.find('\n'), line.text.size() - 1);
        seen.insert(line.text);
    }
    EXPECT_EQ(seen.size(), 2u * LinesPerThread);
}
