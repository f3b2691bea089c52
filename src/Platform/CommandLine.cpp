/*
 * Builds the engine's command line as one string and answers queries on it by plain text search,
 * without splitting it into tokens. The joined text needs to go through padCommandLine before
 * hasOption or getOptionValue see it, since their keys carry blanks that the first and last option
 * would otherwise lack. Matching is case-sensitive.
 */
#include "Platform/CommandLine.h"

#include <cstring>

namespace Ostrel
{
std::string joinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int index = 1; index < argc; ++index)
    {
        if (argv[index] == nullptr)
        {
            continue;
        }
        std::string argument = argv[index];
        if (line.empty() == false)
        {
            line += ' ';
        }
        if (argument.find(' ') == std::string::npos)
        {
            line += argument;
            continue;
        }
        // A value option keeps its key unquoted so that the search for " -key:" still finds it.
        std::string::size_type colon = argument.find(':');
        // The colon has to come before the first blank: in "-a b:c" the blank is at 2 and the
        // colon at 4, so the whole argument is quoted.
        bool valueOption = argument.size() > 1 && argument[0] == '-' && colon != std::string::npos &&
                           argument.find(' ') > colon;
        if (valueOption == true)
        {
            line += argument.substr(0, colon + 1);
            line += '"';
            line += argument.substr(colon + 1);
            line += '"';
        }
        else
        {
            line += '"';
            line += argument;
            line += '"';
        }
    }
    return line;
}

std::string padCommandLine(const std::string& commandLine)
{
    return " " + commandLine + " ";
}

bool hasOption(const std::string& paddedCommandLine, const char* flag)
{
    return paddedCommandLine.find(flag) != std::string::npos;
}

// Appends to out without clearing it, and the final pop_back removes its last character, so out
// has to be empty on entry.
void getOptionValue(const char* key, const std::string& paddedCommandLine, std::string& out)
{
    const std::string::size_type keyLength = std::strlen(key);
    std::string::size_type searchFrom = 0;
    for (;;)
    {
        std::string::size_type found = paddedCommandLine.find(key, searchFrom);
        if (found == std::string::npos)
        {
            break;
        }
        std::string::size_type begin = found + keyLength;
        if (begin >= paddedCommandLine.size())
        {
            break;
        }
        std::string::size_type end;
        if (paddedCommandLine[begin] == '"')
        {
            ++begin;
            end = paddedCommandLine.find('"', begin);
        }
        else
        {
            end = paddedCommandLine.find(' ', begin + 1);
        }
        if (end == std::string::npos)
        {
            end = paddedCommandLine.size();
        }
        out.append(paddedCommandLine, begin, end - begin);
        out += ' ';
        // Resumes at the value, not past it, so the blank that ends it can open the next key: "
        // -s:a -s:b " gives "a b".
        searchFrom = begin;
    }
    if (out.empty() == false)
    {
        out.pop_back();
    }
}
} // namespace Ostrel
