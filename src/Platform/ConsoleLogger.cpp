/*
 * Prints log lines to a console, coloured by level. createConsole has to run first: it finds or
 * opens a console, then points stdout, stdin and stderr at it. log sets the colour through the
 * standard error handle but writes the text to stdout, so both must lead to the same console for
 * the colour to show. m_createConsole records whether the console was opened here, and the
 * destructor closes the streams and the console in that case alone.
 */
#include "Platform/ConsoleLogger.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace Ostrel
{
namespace
{
using AttachConsoleFunction = BOOL (*)(DWORD processId);

// Opens a run-time stream on a standard handle and makes the process's standard stream write to (or read
// from) the same place, unbuffered.
FILE* rebindStream(HANDLE handle, int standardDescriptor, FILE* standardStream, const char* mode,
                   int& descriptor)
{
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    if (descriptor < 0)
    {
        return nullptr;
    }
    FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr)
    {
        ::close(descriptor);
        descriptor = -1;
        return nullptr;
    }
    // Text still buffered goes to the old destination before dup2 switches the descriptor.
    std::fflush(standardStream);
    if (descriptor != standardDescriptor)
    {
        ::dup2(descriptor, standardDescriptor);
    }
    std::setvbuf(standardStream, nullptr, _IONBF, 0);
    return stream;
}
} // namespace

ConsoleLogger::ConsoleLogger(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

ConsoleLogger::~ConsoleLogger()
{
    if (!m_createConsole)
    {
        // An attached console belongs to the parent; it stays as it is.
        return;
    }
    FILE* streams[] = {m_stdOutStream, m_stdInStream, m_stdErrStream};
    for (FILE* stream : streams)
    {
        if (stream != nullptr)
        {
            // fclose also closes the descriptor under the stream.
            std::fclose(stream);
        }
    }
    m_stdOutStream = m_stdInStream = m_stdErrStream = nullptr;
    FreeConsole();
}

void ConsoleLogger::createConsole()
{
    HMODULE kernel32 = LoadLibraryW(L"Kernel32.dll");
    if (kernel32 == nullptr)
    {
        return;
    }
    AttachConsoleFunction attachConsole = reinterpret_cast<AttachConsoleFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "AttachConsole")));
    if (attachConsole == nullptr)
    {
        // Systems before AttachConsole: the sink stays without a console.
        FreeLibrary(kernel32);
        return;
    }

    if (attachConsole(ATTACH_PARENT_PROCESS) == FALSE)
    {
        // Stays false when no console can be opened, and the destructor then frees nothing. The
        // buffer is resized in this branch alone, so a parent's console keeps its size.
        m_createConsole = AllocConsole() == TRUE;

        CONSOLE_SCREEN_BUFFER_INFO info;
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (GetConsoleScreenBufferInfo(output, &info) == TRUE)
        {
            info.dwSize.Y = 1000;
            SetConsoleScreenBufferSize(output, info.dwSize);
        }
    }

    // Fetched after attaching or allocating, since both can replace the process's standard
    // handles.
    m_stdOutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    m_stdOutStream = rebindStream(m_stdOutHandle, STDOUT_FILENO, stdout, "w", m_stdOutDescriptor);
    m_stdInHandle = GetStdHandle(STD_INPUT_HANDLE);
    m_stdInStream = rebindStream(m_stdInHandle, STDIN_FILENO, stdin, "r", m_stdInDescriptor);
    m_stdErrHandle = GetStdHandle(STD_ERROR_HANDLE);
    m_stdErrStream = rebindStream(m_stdErrHandle, STDERR_FILENO, stderr, "w", m_stdErrDescriptor);

    m_colourHandle = m_stdErrHandle;
    std::ios::sync_with_stdio();

    std::fputs("console ready..\n", stdout);
    std::fflush(stdout);

    FreeLibrary(kernel32);
}

bool ConsoleLogger::validMessage(int level, unsigned flag) const
{
    // log applies neither the level nor the flag itself; this is the only test here.
    return logAccepts(m_verboseLevel, m_verboseFlag, level, flag);
}

void ConsoleLogger::log(int level, unsigned /*flag*/, const char* text, size_t size)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool known = GetConsoleScreenBufferInfo(m_colourHandle, &info) == TRUE;
    // When the current colour cannot be read, light grey (red, green and blue together) is what
    // gets restored afterwards.
    const WORD previous =
        known ? info.wAttributes : static_cast<WORD>(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);

    WORD attributes = previous;
    switch (level)
    {
    case LM_ERROR:
        attributes = FOREGROUND_RED;
        break;
    case LM_WARNING:
        attributes = FOREGROUND_RED | FOREGROUND_GREEN;
        break;
    case LM_INFO:
        attributes = FOREGROUND_GREEN | FOREGROUND_BLUE;
        break;
    default:
        break;
    }

    // rebindStream made stdout unbuffered, so the text reaches the console while this colour is
    // set.
    SetConsoleTextAttribute(m_colourHandle, attributes);
    std::fwrite(text, 1, size, stdout);
    SetConsoleTextAttribute(m_colourHandle, previous);
}
} // namespace Ostrel
