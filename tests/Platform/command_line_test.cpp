// The host's command line: joining the process's arguments, flags found by blanks on both sides and the
// values of value options.

#include "Platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
std::string values(const char* key, const std::string& line)
{
    std::string out;
    getOptionValue(key, padCommandLine(line), out);
    return out;
}

std::string join(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "enginehost");
    return joinCommandLine(static_cast<int>(arguments.size()), arguments.data());
}
} // namespace

TEST(CommandLine, ArgumentsJoinWithQuotesWhereABlankWouldSplitThem)
{
    EXPECT_EQ(join({}), "");
    EXPECT_EQ(join({"-dev", "-s:level1"}), "-dev -s:level1");
    EXPECT_EQ(join({"-s:a b"}), "-s:\"a b\"");
    EXPECT_EQ(join({"my game", "-dev"}), "\"my game\" -dev");
    // The joined line reads back as the values the arguments held.
    EXPECT_EQ(values(" -s:", join({"-s:a b", "-dev", "-s:c"})), "a b c");
}

TEST(CommandLine, FlagsNeedABlankOnBothSides)
{
    EXPECT_TRUE(hasOption(padCommandLine("-dev"), " -dev "));
    EXPECT_TRUE(hasOption(padCommandLine("-mute -dev"), " -dev "));
    EXPECT_FALSE(hasOption(padCommandLine("x-dev"), " -dev "));
    EXPECT_FALSE(hasOption(padCommandLine("-devx"), " -dev "));
    EXPECT_FALSE(hasOption(padCommandLine(""), " -dev "));
}

TEST(CommandLine, OptionValues)
{
    struct Case
    {
        const char* line;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"-s:level1", " -s:", "level1"},
        {"-s:a -s:b", " -s:", "a b"},
        {"-s:\"a b\" -dev", " -s:", "a b"},
        {"-s:\"a b", " -s:", "a b "},
        {"-log:3 -verbose", " -log:", "3"},
        {"-dev", " -s:", ""},
        // A key followed by a blank takes the blank and the next word.
        {"-s: -dev", " -s:", " -dev"},
        // At the end of the line the padding blank is the value.
        {"-lang:", " -lang:", " "},
        {"-platform:MAC", " -platform:", "MAC"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(values(c.key, c.line), c.expected) << c.line;
    }
}
