/*
 * Turns a hit file into a chain of coverage levels in memory and answers point tests from it. The
 * loader copies path, codec and converter from the record; the convert step may replace the path
 * and fills in a missing codec; the compile step opens that path with that codec, checks the level
 * layout, decodes everything into one buffer and notes where each level starts. Tests reach the
 * bytes through levelBuffer_, so they rely on the sides, level count, starts and buffer that one
 * successful compile stores together. Release drops the buffer and its size but leaves the sides
 * readable.
 */
#include "Resources/ResourceHIT.h"

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ConverterInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// NaN compares false with everything, so it would pass the range checks of testPoint and reach the
// integer conversion.
bool finite(const gx::vec2f& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Bytes of the levels of a mask of that size, 0 for no mask or more levels than a 32-bit side can halve.
uint64_t levelBytes(uint32_t width, uint32_t height, uint32_t levels)
{
    // At most 32 levels keeps the largest shift at 31; shifting a 32-bit side by 32 or more is
    // undefined. Asking for 0 levels gives 0, which takeLevels_ uses as the start of level 0.
    if (width == 0 || height == 0 || levels == 0 || levels > ResourceHIT::MaxLevels)
    {
        return 0;
    }
    uint64_t total = 0;
    for (uint32_t level = 0; level != levels; ++level)
    {
        // The product is taken in 64 bits because two large sides would wrap in 32. A mask of 8x4
        // with 4 levels gives 32 + 8 + 2 + 0 = 42: once a side is shifted down to 0 the level adds
        // nothing.
        total += static_cast<uint64_t>(width >> level) * (height >> level);
    }
    return total;
}

// A coordinate already known to lie in [0, limit], truncated toward zero.
uint32_t truncated(float value)
{
    // Converting a float that does not fit the integer type is undefined, so callers must check
    // the range first.
    return static_cast<uint32_t>(value);
}
} // namespace

ResourceHIT::~ResourceHIT() = default;

// Needs at least one level, which the zero check in _compile ensures; with none the subtraction
// would wrap around.
void ResourceHIT::takeLevels_()
{
    // (width >> L) and (height >> L) must stay at least 1: a narrow mask's higher levels are empty.
    m_lastLevel = m_mipLevels - 1;
    // For 8x4 with 4 levels the search begins at 3, where 4 >> 3 is 0, and stops at 2, which is
    // 2x1.
    while (m_lastLevel != 0 && ((m_width >> m_lastLevel) == 0 || (m_height >> m_lastLevel) == 0))
    {
        --m_lastLevel;
    }
    for (uint32_t level = 0; level != MaxLevels; ++level)
    {
        // A level starts after the sum of all levels before it: 0, 32, 40 and 42 for 8x4 with 4
        // levels. Entries past the level count are zeroed, so a recompile keeps no starts of a
        // longer chain.
        m_levelStarts[level] = level < m_mipLevels ? levelBytes(m_width, m_height, level) : 0;
    }
}

void ResourceHIT::refuseLevel_(uint32_t level, const char* operation) const
{
    LOGGER_ERROR(m_serviceProvider)
    ("ResourceHIT::getHitBuffer_ %s hit file %s invalid get level buffer %d:%d", getName().c_str(),
     m_path.c_str(), level, m_mipLevels);
    // testPoint and getBuffer pass no operation and log one line; testRadius passes its name and
    // gets a second line.
    if (operation != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s %s hit file %s invalid get level buffer %d:%d", operation, getName().c_str(), m_path.c_str(), level,
         m_mipLevels);
    }
}

// Goes through the same check as the tests, so without a compiled mask it logs an error and
// returns null.
const unsigned char* ResourceHIT::getBuffer() const
{
    return levelBuffer_(0, nullptr);
}

bool ResourceHIT::testPoint(const gx::vec2f& point, float alphaTest) const
{
    if (!finite(point) || point.x < 0.f || point.y < 0.f)
    {
        return false;
    }
    // Compared in float: a point beyond the 32-bit range is outside any mask.
    if (point.x >= static_cast<float>(m_width) || point.y >= static_cast<float>(m_height))
    {
        return false;
    }
    const uint32_t x = truncated(point.x);
    const uint32_t y = truncated(point.y);
    if (x >= m_width || y >= m_height)
    {
        return false;
    }
    // The buffer is asked for only once the point is known to be inside, so a miss outside the
    // mask logs nothing even after a release.
    const unsigned char* level = levelBuffer_(0, nullptr);
    if (level == nullptr)
    {
        return false;
    }
    // The comparison is strict: an alpha test of 0.5 gives 127, so a byte of 128 hits and 127 does
    // not. At 0 any non-zero byte hits, and at 1 none can.
    return HitMaskDetail::threshold(alphaTest) < level[static_cast<size_t>(y) * m_width + x];
}

bool ResourceHIT::_isValid()
{
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    return files != nullptr && !m_path.empty() && files->existFile(getCategory(), m_path, nullptr);
}

bool ResourceHIT::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceHIT>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_path = record->get_FilePath();
    // A field the record lacks leaves its member as it was. An empty converter makes _convert skip
    // the conversion, and an empty codec makes it search for one.
    if (record->has_CodecType())
    {
        m_codec = record->get_CodecType();
    }
    if (record->has_ConverterType())
    {
        m_converter = record->get_ConverterType();
    }
    return true;
}

bool ResourceHIT::convert_()
{
    auto* converters = getService<ConverterServiceInterface>(m_serviceProvider);
    // The result goes into a local first, so a failed conversion leaves m_path alone.
    const_string output;
    if (converters == nullptr || !converters->convert(m_converter, getCategory(), m_path, output))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::convert: '%s' can't convert '%s':'%s'", getName().c_str(), m_path.c_str(),
         m_converter.c_str());
        return false;
    }
    m_path = output;
    return true;
}

bool ResourceHIT::_convert()
{
    if (m_path.empty())
    {
        return false;
    }
    // Conversion comes before the codec search because it changes m_path, and the codec must fit
    // the file that will be opened.
    if (!m_converter.empty() && !convert_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::_compile: '%s' - hit file convert '%s' not found", getName().c_str(),
         m_converter.c_str());
        return false;
    }
    if (!m_codec.empty())
    {
        return true;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    if (codecs != nullptr)
    {
        m_codec = codecs->findCodecType(m_path);
    }
    // A missing codec service and a file with no known codec both end here.
    if (m_codec.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT: '%s' you must determine codec for file '%s'", getName().c_str(), m_path.c_str());
        return false;
    }
    return true;
}

void ResourceHIT::accept(ResourceVisitor* visitor)
{
    // The cast selects the visitor's ResourceReference overload.
    visitor->visit(static_cast<ResourceReference*>(this));
}

bool ResourceHIT::_compile()
{
    const char* name = getName().c_str();
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream =
        files != nullptr ? files->openInputFile(getCategory(), m_path) : InputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::_compile: '%s' - hit file '%s' not found", name, m_path.c_str());
        return false;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    DecoderInterfacePtr decoder = codecs != nullptr ? codecs->createDecoder(m_codec, stream) : nullptr;
    // A codec of another kind (an image decoder named by the record) gives no mask.
    auto* pick = dynamic_cast<PickDecoderInterface*>(decoder.get());
    // The cast of a null decoder is null too, so a missing service, a failed creation and a
    // decoder of the wrong kind share this branch.
    if (pick == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::_compile: '%s' - hit file '%s' invalid create decoder '%s'", name, m_path.c_str(),
         m_codec.c_str());
        return false;
    }
    const PickCodecDataInfo* info = pick->getCodecDataInfo();
    // The levels must fill the buffer exactly, whatever decoder answered: every read of a level relies on
    // it. A plug-in's decoder is not trusted to have checked.
    const uint64_t expected = levelBytes(info->width, info->height, info->mipmaplevel);
    if (expected == 0 || expected != info->mipmapsize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::_compile %s invalid decode hit %s levels %ux%u with %u levels, level data size %u", name,
         m_path.c_str(), info->width, info->height, info->mipmaplevel, info->mipmapsize);
        return false;
    }
    // Decoding into a local buffer leaves the members untouched if it fails.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[info->mipmapsize]);
    const size_t decoded = pick->decode(buffer.get(), info->mipmapsize);
    // The new array is uninitialised, so after a short decode tests would read indeterminate
    // bytes.
    if (decoded != info->mipmapsize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceHIT::_compile %s invalid decode hit %s size %d (%d)", name, m_path.c_str(),
         static_cast<int>(decoded), static_cast<int>(info->mipmapsize));
        return false;
    }
    m_width = info->width;
    m_height = info->height;
    m_mipLevels = info->mipmaplevel;
    m_bufferSize = info->mipmapsize;
    m_buffer = std::move(buffer);
    // Reads the sides and level count, so it must follow their assignment.
    takeLevels_();
    return true;
}

void ResourceHIT::_release()
{
    m_buffer.reset();
    m_bufferSize = 0;
}
} // namespace Ostrel
