#pragma once

#include <string>

namespace Ostrel
{
// The process's arguments (without the program name) joined with blanks into the one command line
// the engine reads. An argument that holds a blank is quoted so that it stays one value: a value option
// ("-s:a b") after its colon ("-s:\"a b\""), any other argument whole ("\"a b\"").
std::string joinCommandLine(int argc, const char* const* argv);

// The command line as the host keeps it: one blank, the text, one blank, so that every option is found
// with a blank in front of it.
std::string padCommandLine(const std::string& commandLine);

// True when the padded command line holds the flag (given with its blanks, e.g. " -dev ").
bool hasOption(const std::string& paddedCommandLine, const char* flag);

// Collects every value of a value option (given with its leading blank and colon, e.g. " -s:") into
// `out`, joined with single blanks. A value that starts with a double quote runs to the next double
// quote; otherwise it runs from its first character to the next blank behind it.
void getOptionValue(const char* key, const std::string& paddedCommandLine, std::string& out);
} // namespace Ostrel
