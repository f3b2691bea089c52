#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "Shims/Win32/Windows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace Ostrel
{
namespace
{
constexpr size_t ZeroEnded = static_cast<size_t>(-1);

// The input size as the system takes it: -1 for a text ended by a zero; false for a size the system
// cannot take (more than INT_MAX elements).
bool systemSize(size_t size, int& out)
{
    if (size == ZeroEnded)
    {
        out = -1;
        return true;
    }
    if (size > static_cast<size_t>(INT_MAX))
    {
        return false;
    }
    out = static_cast<int>(size);
    return true;
}

// The output room handed to the system: the terminating zero counts when the input carries it.
int systemCapacity(size_t inputSize, size_t capacity)
{
    const size_t room = inputSize == ZeroEnded && capacity != 0 ? capacity + 1 : capacity;
    return room > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(room);
}

// Enough of a failed input for a log line (which holds at most LoggerOperator::MaxTextSize bytes).
constexpr size_t PrintableLimit = LoggerOperator::MaxTextSize;

// The input of a failed conversion as printable UTF-8, read only within its size and the log line's
// limit: wide values that are no characters become U+FFFD.
std::string printable(const wchar_t* text, size_t size)
{
    if (text == nullptr)
    {
        return "(null)";
    }
    size_t length = size == ZeroEnded ? wcslen(text) : size;
    if (length > PrintableLimit)
    {
        length = PrintableLimit;
    }
    std::string out;
    for (size_t index = 0; index != length; ++index)
    {
        char32_t value = static_cast<char32_t>(text[index]);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        {
            value = 0xFFFD;
        }
        if (value < 0x80)
        {
            out.push_back(static_cast<char>(value));
        }
        else if (value < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (value >> 6)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
        else if (value < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (value >> 12)));
            out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (value >> 18)));
            out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return out;
}

std::string printable(const char* text, size_t size)
{
    if (text == nullptr)
    {
        return "(null)";
    }
    const size_t length = size == ZeroEnded ? strnlen(text, PrintableLimit) : std::min(size, PrintableLimit);
    return std::string(text, length);
}
} // namespace

bool Win32UnicodeSystem::unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8,
                                       size_t utf8Capacity, size_t* utf8Size)
{
    int inputSize = 0;
    int written = 0;
    if (systemSize(unicodeSize, inputSize))
    {
        written = WideCharToMultiByte(CP_UTF8, 0, unicode, inputSize, utf8,
                                      systemCapacity(unicodeSize, utf8Capacity), nullptr, nullptr);
    }
    // A buffer with capacity 0 makes the system only measure: the text would not fit into it.
    if (written != 0 && utf8 != nullptr && utf8Capacity == 0 && (unicodeSize != ZeroEnded || written > 1))
    {
        written = 0;
    }
    if (written == 0 && unicodeSize != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32UnicodeSystem::unicodeToUtf8 %s WideCharToMultiByte 0",
         printable(unicode, unicodeSize).c_str());
        return false;
    }
    const size_t length =
        unicodeSize == ZeroEnded ? static_cast<size_t>(written) - 1 : static_cast<size_t>(written);
    if (utf8Size != nullptr)
    {
        *utf8Size = length;
    }
    if (utf8 != nullptr)
    {
        utf8[length] = '\0';
    }
    return true;
}

bool Win32UnicodeSystem::utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode,
                                       size_t unicodeCapacity, size_t* unicodeSize)
{
    int inputSize = 0;
    int written = 0;
    DWORD error = ERROR_INVALID_PARAMETER;
    if (systemSize(utf8Size, inputSize))
    {
        written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, inputSize, unicode,
                                      systemCapacity(utf8Size, unicodeCapacity));
        error = GetLastError();
    }
    // A buffer with capacity 0 makes the system only measure: the text would not fit into it.
    if (written != 0 && unicode != nullptr && unicodeCapacity == 0 && (utf8Size != ZeroEnded || written > 1))
    {
        written = 0;
        error = ERROR_INSUFFICIENT_BUFFER;
    }
    if (written == 0 && utf8Size != 0)
    {
        std::wstring message;
        WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(m_serviceProvider);
        if (windowsLayer != nullptr)
        {
            windowsLayer->makeFormatMessage(error, message);
        }
        LOGGER_ERROR(m_serviceProvider)
        ("Win32UnicodeSystem::utf8ToUnicode %s MultiByteToWideChar 0 %s", printable(utf8, utf8Size).c_str(),
         printable(message.c_str(), message.size()).c_str());
        return false;
    }
    const size_t length =
        utf8Size == ZeroEnded ? static_cast<size_t>(written) - 1 : static_cast<size_t>(written);
    if (unicodeSize != nullptr)
    {
        *unicodeSize = length;
    }
    if (unicode != nullptr)
    {
        unicode[length] = L'\0';
    }
    return true;
}

bool createWin32UnicodeSystem(UnicodeSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Win32UnicodeSystem();
    return true;
}

void destroyWin32UnicodeSystem(UnicodeSystemInterface* system)
{
    delete static_cast<Win32UnicodeSystem*>(system);
}
} // namespace Ostrel
