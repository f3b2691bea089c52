// UTF-8 and wide (UTF-32) text conversion of the kernel half.

#include "Shims/Win32/KernelInternal.h"

#include <cstring>
#include <cwchar>

namespace
{
// Converts text between UTF-8 and wide strings that hold one whole code point per element. One
// decoder and one encoder serve two sets of callers: the Win32 functions, which can measure,
// replace bad input or refuse it, and the internal helpers, which always refuse it. nativePath
// builds on the helpers to turn a Win32 path into one for the system's file calls.
constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence from [text, end). Answers the number of bytes taken (at least 1) and whether
// they form a valid sequence; an invalid sequence takes its longest valid-looking prefix.
size_t decodeUtf8(const unsigned char* text, const unsigned char* end, char32_t& out, bool& valid)
{
    // The caller must pass at least one byte, as this read is not checked against end. On failure
    // out is left unwritten, and only valid tells the outcome.
    const unsigned char lead = text[0];
    valid = false;
    if (lead < 0x80)
    {
        out = lead;
        valid = true;
        return 1;
    }
    size_t length = 0;
    // These bounds apply to the second byte only; later bytes take the full range 0x80 to 0xBF.
    // Narrowing the second byte is enough to exclude overlong forms, surrogates and values that
    // are too large.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
    // have a one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
        {
            low = 0xA0; // no overlong forms
        }
        else if (lead == 0xED)
        {
            high = 0x9F; // no surrogates
        }
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
        {
            // A smaller second byte would encode a value below U+10000, which fits in three bytes.
            low = 0x90;
        }
        else if (lead == 0xF4)
        {
            high = 0x8F; // nothing above U+10FFFF
        }
    }
    else
    {
        // A stray continuation byte or a lead that UTF-8 does not use is consumed alone, so the
        // caller's loop still moves on.
        return 1;
    }
    size_t taken = 1;
    for (; taken < length; ++taken)
    {
        if (text + taken >= end)
        {
            return taken;
        }
        const unsigned char next = text[taken];
        const unsigned char min = taken == 1 ? low : 0x80;
        const unsigned char max = taken == 1 ? high : 0xBF;
        if (next < min || next > max)
        {
            // The offending byte is not consumed and is decoded afresh next time. E2 82 41
            // therefore yields one invalid sequence of two bytes and then the letter A.
            return taken;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    out = value;
    valid = true;
    return length;
}

// Rejects surrogates and values above U+10FFFF. A negative wchar_t becomes a very large number in
// the cast to char32_t and is refused too.
bool isScalarValue(char32_t value)
{
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// Expects a value that passed isScalarValue and room for four bytes, and writes no terminator.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
size_t encodeUtf8(char32_t value, char* out)
{
    if (value < 0x80)
    {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (value >> 6));
        out[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (value >> 12));
        out[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (value >> 18));
    out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (value & 0x3F));
    return 4;
}

bool supportedCodePage(UINT codePage)
{
    // The ANSI code page is treated as UTF-8, so both accepted values convert alike.
    return codePage == CP_UTF8 || codePage == CP_ACP;
}
} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceSize, LPWSTR wide, int wideCount)
{
    // A count of 0 with a null target is allowed, as it asks for the size. Converting a buffer
    // onto itself is refused because the elements differ in width and writing would overwrite
    // unread input.
    if (!supportedCodePage(codePage) || source == nullptr || sourceSize == 0 || sourceSize < -1 ||
        wideCount < 0 || (wide == nullptr && wideCount != 0) ||
        (wide != nullptr && static_cast<const void*>(wide) == source))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted as well; with an explicit size the result is
    // terminated only if the source range includes a terminator.
    const size_t size = sourceSize == -1 ? strlen(source) + 1 : static_cast<size_t>(sourceSize);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = text + size;
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;

    size_t count = 0;
    for (const unsigned char* at = text; at < end;)
    {
        char32_t value = 0;
        bool valid = false;
        at += decodeUtf8(at, end, value, valid);
        if (!valid)
        {
            if (strict)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            value = ReplacementCharacter;
        }
        // A count of 0 runs the same loop without storing, so the measured size matches a later
        // conversion of the same input.
        if (wideCount != 0)
        {
            if (count >= static_cast<size_t>(wideCount))
            {
                // Elements stored before the failure remain in the target, so its contents must
                // not be used after a result of 0.
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            wide[count] = static_cast<wchar_t>(value);
        }
        ++count;
        if (count > 0x7FFFFFFF)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR target, int targetCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    // Bad input is replaced by U+FFFD, not by a caller's character, so a default character or a
    // request to report its use is refused.
    if (!supportedCodePage(codePage) || wide == nullptr || wideSize == 0 || wideSize < -1 ||
        targetCount < 0 || (target == nullptr && targetCount != 0) || defaultChar != nullptr ||
        usedDefaultChar != nullptr || (target != nullptr && static_cast<const void*>(target) == wide))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t size = wideSize == -1 ? wcslen(wide) + 1 : static_cast<size_t>(wideSize);
    const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;

    size_t count = 0;
    for (size_t index = 0; index != size; ++index)
    {
        char32_t value = static_cast<char32_t>(wide[index]);
        if (!isScalarValue(value))
        {
            if (strict)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            value = ReplacementCharacter;
        }
        char bytes[4];
        const size_t length = encodeUtf8(value, bytes);
        if (targetCount != 0)
        {
            // The whole sequence must fit before a byte of it is copied. With 2 bytes written and
            // room for 4, a three-byte character fails instead of being cut.
            if (count + length > static_cast<size_t>(targetCount))
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            memcpy(target + count, bytes, length);
        }
        count += length;
        if (count > 0x7FFFFFFF)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return static_cast<int>(count);
}

namespace Win32Detail
{
bool wideToUtf8(const wchar_t* text, size_t size, std::string& out)
{
    out.clear();
    out.reserve(size);
    for (size_t index = 0; index != size; ++index)
    {
        const char32_t value = static_cast<char32_t>(text[index]);
        if (!isScalarValue(value))
        {
            // Unlike WideCharToMultiByte this never substitutes a character, and it leaves the
            // last error to the caller. out then holds the text converted so far.
            return false;
        }
        char bytes[4];
        out.append(bytes, encodeUtf8(value, bytes));
    }
    return true;
}

bool wideToUtf8(const wchar_t* text, std::string& out)
{
    return wideToUtf8(text, wcslen(text), out);
}

bool utf8ToWide(const char* text, size_t size, std::wstring& out)
{
    out.clear();
    // An upper bound on the result, since a code point takes at least one byte.
    out.reserve(size);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + size;
    while (at < end)
    {
        char32_t value = 0;
        bool valid = false;
        at += decodeUtf8(at, end, value, valid);
        if (!valid)
        {
            return false;
        }
        out.push_back(static_cast<wchar_t>(value));
    }
    return true;
}

// Sets the last error on each failure, so callers can simply return.
bool nativePath(LPCWSTR path, std::string& out)
{
    if (path == nullptr || path[0] == L'\0')
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!wideToUtf8(path, out))
    {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    for (char& c : out)
    {
        // Replacing after the conversion is sound because bytes of multi-byte sequences are 0x80
        // or above and cannot equal a backslash. dir\file.txt becomes dir/file.txt, and a drive
        // prefix is kept.
        if (c == '\\')
        {
            c = '/';
        }
    }
    return true;
}
} // namespace Win32Detail
