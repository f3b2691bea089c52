/*
 * Turns the texts of a loaded Ini table into typed values, and writes settings lines in a form the
 * table can read again. A look-up of one setting asks the table for its text, then copies it or
 * passes it to a number, wide-text or const_string reader and reports whether that worked. The
 * list forms count the matching entries first and fetch them by index. Number readers move a
 * cursor along the text, so a value with several numbers is read by repeated calls. The writers
 * build the complete line in memory before the stream sees any of it. No state is kept between
 * calls.
 */
#include "Kernel/Config/IniUtil.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeServiceInterface.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace Ostrel
{
namespace
{
// Number readers with the conventions of the scanf conversions the ini values are written for: leading
// white space is skipped, the number is read as far as it goes. Unlike scanf they refuse a number that
// does not fit its type instead of giving an undefined value.
bool readInt(const char*& cursor, int32_t& out)
{
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, so a code left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    const long value = std::strtol(cursor, &end, 10);
    // Without digits, as in "abc" or an empty text, end stays at the start. Where long has 64
    // bits, "3000000000" converts and the range test stops it; where it has 32 bits, strtol itself
    // answers ERANGE.
    if (end == cursor || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    {
        return false;
    }
    // Cursor and output change only on success, so a default held by the caller survives a refused
    // text.
    cursor = end;
    out = static_cast<int32_t>(value);
    return true;
}

bool readUnsigned(const char*& cursor, uint32_t& out)
{
    // strtoul would skip these blanks by itself, but the sign test below has to see the first real
    // character: " -5" must be refused just like "-5".
    const char* p = cursor;
    // isspace is defined only for unsigned char values and EOF; a UTF-8 byte such as 0xC3 would be
    // negative where char is signed.
    while (std::isspace(static_cast<unsigned char>(*p)))
    {
        ++p;
    }
    // strtoul would take "-1" as the largest value.
    if (*p == '-')
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(p, &end, 10);
    // "4294967295" is the largest number accepted. One more fails by the range test or by ERANGE,
    // depending on the width of unsigned long.
    if (end == p || errno == ERANGE || value > UINT32_MAX)
    {
        return false;
    }
    cursor = end;
    out = static_cast<uint32_t>(value);
    return true;
}

bool readFloat(const char*& cursor, float& out)
{
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    if (end == cursor)
    {
        return false;
    }
    // Leaves the cursor just behind the number, which is where the next call goes on when one
    // value holds several.
    cursor = end;
    out = value;
    return true;
}

enum class Conversion
{
    // Also stands for an absent "UnicodeService". The callers here treat everything but Done as a
    // failure.
    SizeFailed,
    ConvertFailed,
    Done
};

// UTF-8 to wide text through "UnicodeService": the size first, then the text. A failed size query leaves
// the output as it was; a failed conversion clears it.
Conversion utf8ToWide(ServiceProviderInterface* provider, const char* text, size_t size, std::wstring& out)
{
    // Answered before the service is looked up, so an empty value works even without a
    // "UnicodeService".
    if (size == 0)
    {
        out.clear();
        return Conversion::Done;
    }
    UnicodeServiceInterface* unicode = getService<UnicodeServiceInterface>(provider);
    if (unicode == nullptr)
    {
        return Conversion::SizeFailed;
    }
    size_t needed = 0;
    if (!unicode->utf8ToUnicode(text, size, nullptr, 0, &needed))
    {
        return Conversion::SizeFailed;
    }
    if (needed == 0)
    {
        out.clear();
        return Conversion::Done;
    }
    // The old content is lost from here on, which is why a failure below clears the output and
    // cannot restore it.
    out.resize(needed);
    if (!unicode->utf8ToUnicode(text, size, out.data(), needed, nullptr))
    {
        out.clear();
        return Conversion::ConvertFailed;
    }
    return Conversion::Done;
}

bool makeConstString(ServiceProviderInterface* provider, const char* text, const_string& out)
{
    // Without the service the output is not touched; with it, both the answer and the output are
    // up to stringize.
    StringizeServiceInterface* stringize = getService<StringizeServiceInterface>(provider);
    if (stringize == nullptr)
    {
        return false;
    }
    return stringize->stringize(text, std::strlen(text), out);
}

bool writeAll(const OutputStreamInterfacePtr& stream, const char* data, size_t size)
{
    // Lets both writers pass their stream on untested: a null one becomes a plain false.
    if (stream == nullptr)
    {
        return false;
    }
    return stream->write(data, size);
}
} // namespace

bool getIniValue(const Ini& ini, const char* section, const char* key, std::wstring& value,
                 ServiceProviderInterface* provider)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    return utf8ToWide(provider, text, std::strlen(text), value) == Conversion::Done;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, std::string& value)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    // The bytes are copied as they stand in the file, so no service and no provider are needed.
    value.assign(text);
    return true;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, const_string& value,
                 ServiceProviderInterface* provider)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    return makeConstString(provider, text, value);
}

bool getIniValue(const Ini& ini, const char* section, const char* key, Resolution& value,
                 ServiceProviderInterface* provider)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    // The cursor moves while text stays at the start, so the log line can show the whole value.
    const char* cursor = text;
    int32_t width = 0;
    int32_t height = 0;
    // For "1024 768" the first call takes 1024 and leaves the cursor at " 768", where the second
    // goes on. "1024x768" fails, since no number starts at "x". Negative numbers are refused here
    // because the casts below would turn them into huge sizes.
    if (!readInt(cursor, width) || !readInt(cursor, height) || width < 0 || height < 0)
    {
        LOGGER_ERROR(provider)
        ("getIniValue section %s key %s value %s invalid parse resolution", section, key, text);
        return false;
    }
    value.setWidth(static_cast<uint32_t>(width));
    value.setHeight(static_cast<uint32_t>(height));
    return true;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, bool& value)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    int32_t number = 0;
    // Moves only the local pointer; the table's text is not changed. "0" gives false, "2" gives
    // true, and a word such as "yes" has no number and leaves value alone.
    if (!readInt(text, number))
    {
        return false;
    }
    value = number != 0;
    return true;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, uint32_t& value)
{
    const char* text = ini.getValue(section, key);
    if (text == nullptr)
    {
        return false;
    }
    return readUnsigned(text, value);
}

bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorAspectRatioViewports& values,
                 ServiceProviderInterface* provider)
{
    const uint32_t count = ini.countValues(section, key);
    for (uint32_t index = 0; index != count; ++index)
    {
        // Not null, because index stays below the count taken from the same unchanged table.
        const char* text = ini.getValueAt(section, key, index);
        const char* cursor = text;
        float numbers[6];
        // The value "16 9 0 0.125 1 0.875" gives width 16, height 9 and a viewport from (0, 0.125)
        // to (1, 0.875). Text after the sixth number is not looked at.
        for (float& number : numbers)
        {
            if (!readFloat(cursor, number))
            {
                LOGGER_ERROR(provider)
                ("getIniValue section %s key %s value %s invalid parse aspect ration", section, key, text);
                return false;
            }
        }
        AspectRatioViewports record;
        record.width = numbers[0];
        record.height = numbers[1];
        record.viewport = Viewport(numbers[2], numbers[3], numbers[4], numbers[5]);
        values.push_back(record);
    }
    return true;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorString& values)
{
    const uint32_t count = ini.countValues(section, key);
    for (uint32_t index = 0; index != count; ++index)
    {
        // Stores copies, so the list does not depend on the lifetime of the table.
        values.emplace_back(ini.getValueAt(section, key, index));
    }
    return true;
}

bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorWString& values,
                 ServiceProviderInterface* provider)
{
    const uint32_t count = ini.countValues(section, key);
    for (uint32_t index = 0; index != count; ++index)
    {
        const char* text = ini.getValueAt(section, key, index);
        std::wstring value;
        if (utf8ToWide(provider, text, std::strlen(text), value) != Conversion::Done)
        {
            value.clear();
        }
        // One element is appended for each entry even when conversion fails, so positions in the
        // list match the order in the file.
        values.push_back(std::move(value));
    }
    return true;
}

bool getIniValue(const Ini& ini, const char* section, TMapParams& values, ServiceProviderInterface* provider)
{
    const uint32_t count = ini.countSectionEntries(section);
    for (uint32_t index = 0; index != count; ++index)
    {
        const char* key = nullptr;
        const char* text = nullptr;
        if (!ini.getSectionEntry(section, index, &key, &text))
        {
            return false;
        }
        const_string name;
        if (!makeConstString(provider, key, name))
        {
            return false;
        }
        std::wstring value;
        if (utf8ToWide(provider, text, std::strlen(text), value) != Conversion::Done)
        {
            return false;
        }
        // emplace does not overwrite: with "a = 1" before "a = 2" in the section, the map ends up
        // with 1. Entries added before a failure stay in the map.
        values.emplace(name, std::move(value));
    }
    return true;
}

bool writeIniSection(ServiceProviderInterface* provider, const OutputStreamInterfacePtr& stream,
                     const char* text, size_t size)
{
    (void)provider;
    // Copied so that the text and its line feed go out in a single write.
    std::string line(text, size);
    line.push_back('\n');
    return writeAll(stream, line.data(), line.size());
}

bool writeIniSetting(ServiceProviderInterface* provider, const OutputStreamInterfacePtr& stream,
                     const char* key, const std::wstring& value)
{
    // Convert and check the value before anything is written, so a refused value leaves the file whole.
    // The buffer holds 511 bytes of text and the terminating zero.
    constexpr size_t BufferSize = 512;
    // Not filled for an empty value; utf8Size is then 0, so the checks below read nothing from it.
    char utf8[BufferSize];
    size_t utf8Size = 0;
    if (!value.empty())
    {
        UnicodeServiceInterface* unicode = getService<UnicodeServiceInterface>(provider);
        if (unicode == nullptr)
        {
            return false;
        }
        size_t needed = 0;
        if (!unicode->unicodeToUtf8(value.data(), value.size(), nullptr, 0, &needed))
        {
            LOGGER_ERROR(provider)("writeIniSetting key %s invalid convert value", key);
            return false;
        }
        // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each need 256 and
        // are refused, while 127 of them need 254 and pass.
        if (needed > Ini::MaxValueSize)
        {
            // The reader refuses a longer value, and with it the whole file.
            LOGGER_ERROR(provider)
            ("writeIniSetting key %s value size %d max %d", key, static_cast<int>(needed),
             static_cast<int>(Ini::MaxValueSize));
            return false;
        }
        // The size has to match the first query, since a shorter result would mean that only part
        // of the value gets written.
        if (!unicode->unicodeToUtf8(value.data(), value.size(), utf8, BufferSize - 1, &utf8Size) ||
            utf8Size != needed)
        {
            LOGGER_ERROR(provider)("writeIniSetting key %s invalid convert value", key);
            return false;
        }
    }

    const char* const begin = utf8;
    const char* const end = utf8 + utf8Size;
    // A line break would end the line and let the rest of the value become a key line of its own; a zero
    // byte would end the table's text.
    for (const char* p = begin; p != end; ++p)
    {
        if (*p == '\r' || *p == '\n')
        {
            LOGGER_ERROR(provider)("writeIniSetting key %s value with a line break", key);
            return false;
        }
        if (*p == '\0')
        {
            LOGGER_ERROR(provider)("writeIniSetting key %s value with a zero character", key);
            return false;
        }
    }
    // Built from pointer and length, so the code does not rely on a terminating zero in the
    // buffer.
    const std::string_view text(begin, utf8Size);
    const bool hasDouble = text.find('"') != std::string_view::npos;
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool leadingBlank = !text.empty() && (text.front() == ' ' || text.front() == '\t');
    const bool hasComment = text.find_first_of(";#") != std::string_view::npos;
    // Unquoted, a value reads back unchanged unless it starts with a blank (skipped), holds a comment mark
    // (cut there) or starts with a quote (taken as a quoted value).
    const bool safeUnquoted =
        !leadingBlank && !hasComment && (text.empty() || (text.front() != '"' && text.front() != '\''));

    char quote = '\0';
    // The value don't is written in double quotes, and say "hi" in single quotes. With both kinds
    // inside, neither can enclose it: it's "ok" still goes out unquoted because it starts with a
    // letter and has no comment mark, but the same text with a ';' in it is refused.
    if (leadingBlank || hasComment || hasDouble || hasSingle)
    {
        if (!hasDouble)
        {
            quote = '"';
        }
        else if (!hasSingle)
        {
            quote = '\'';
        }
        else if (!safeUnquoted)
        {
            LOGGER_ERROR(provider)("writeIniSetting key %s value with both quotes", key);
            return false;
        }
    }

    std::string line(key);
    line += " = ";
    if (quote != '\0')
    {
        line.push_back(quote);
        line.append(text);
        line.push_back(quote);
    }
    else
    {
        line.append(text);
    }
    line.push_back('\n');
    return writeAll(stream, line.data(), line.size());
}
} // namespace Ostrel
