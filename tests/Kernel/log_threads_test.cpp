#include "Kernel/Log/Logger.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

using namespace Ostrel;

namespace
{
// A sink with no lock of its own, like the file sink: it writes each line byte by byte into one text,
// so only the log service's lock keeps two lines from mixing. It counts the times a line came in while
// another was still being written.
class UnlockedSink final : public LoggerInterface
{
public:
    void setVerboseLevel(int) override {}
    void setVerboseFlag(unsigned) override {}
    bool validMessage(int, unsigned) const override { return true; }
    void log(int, unsigned, const char* text, size_t size) override
    {
        if (m_inside.fetch_add(1) != 0)
        {
            ++m_overlaps;
        }
        for (size_t index = 0; index != size; ++index)
        {
            m_text.push_back(text[index]);
            if (index == size / 2)
            {
                std::this_thread::yield();
            }
        }
        m_inside.fetch_sub(1);
    }
    void flush() override {}

    const std::string& text() const { return m_text; }
    int overlaps() const { return m_overlaps.load(); }

private:
    std::atomic<int> m_inside{0};
    std::atomic<int> m_overlaps{0};
    std::string m_text;
};
} // namespace

TEST(LogThreads, LinesFromTwoThreadsArriveWhole)
{
    Tests::TestKernel kernel;
    kernel.logService()->setVerboseLevel(0);
    UnlockedSink unlocked;
    ASSERT_TRUE(kernel.logService()->registerLogger(&unlocked));
    constexpr int LinesPerThread = 10000;
    auto writer = [&](char tag)
    {
        for (int index = 0; index != LinesPerThread; ++index)
        {
            LOGGER_ERROR(kernel.provider())
            ("%c line %05d %s", tag, index, "with some text to make it longer");
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    kernel.logService()->unregisterLogger(&unlocked);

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

    // The sink without a lock got every line whole too, one after the other.
    EXPECT_EQ(unlocked.overlaps(), 0);
    ASSERT_EQ(unlocked.text().size(), 46u * 2u * LinesPerThread);
    std::set<std::string> unlockedSeen;
    for (size_t start = 0; start < unlocked.text().size(); start += 46)
    {
        const std::string line = unlocked.text().substr(start, 46);
        ASSERT_EQ(line.find('\n'), 45u) << line;
        unlockedSeen.insert(line);
    }
    EXPECT_EQ(unlockedSeen, seen);
}
