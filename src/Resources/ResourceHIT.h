#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceTestPick.h"

#include <cstdint>
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace Ostrel
{
// A hit mask: a chain of single-byte coverage levels decoded from a hit file of the resource's pack.
// Level i has (width >> i) x (height >> i) bytes, row by row, right after the bytes of the levels below it.
// A point test reads level 0; a radius test reads the level whose pixels are about as large as the
// radius, so that a wide circle is answered from one byte.
class ResourceHIT final : public ResourceTestPick
{
public:
    // The most levels a mask of 32-bit sides has.
    static constexpr uint32_t MaxLevels = 32;

    ResourceHIT() = default;
    ~ResourceHIT();

    const const_string& getFilePath() const { return m_path; }
    const const_string& getCodecType() const { return m_codec; }
    const const_string& getConverterType() const { return m_converter; }
    uint32_t getMipLevels() const { return m_mipLevels; }
    uint32_t getBufferSize() const { return m_bufferSize; }

    // False outside the mask, for a non-finite point, or without a buffer (logged).
    bool testPoint(const gx::vec2f& point, float alphaTest) const override;
    // False farther than the radius from the mask, for a non-finite point and without levels. A radius
    // of 0 or less, or one that is not a number, reads the smallest level.
    bool testRadius(const gx::vec2f& point, float radius, float alphaTest) const override;
    uint32_t getWidth() const override { return m_width; }
    uint32_t getHeight() const override { return m_height; }
    const unsigned char* getBuffer() const override;

protected:
    // Whether the hit file is in the pack.
    bool _isValid() override;

public:
    bool _loader(const Varnex::Metadata* meta) override;

protected:
    // Runs the record's converter on the file, then finds the codec from the file's extension when the
    // record named none.
    bool _convert() override;

public:
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;
    void _release() override;

private:
    bool convert_();
    // The start of level `level`, or null (logged under `operation`) when the level does not lie
    // whole inside the buffer.
    const unsigned char* levelBuffer_(uint32_t level, const char* operation) const;
    [[gnu::cold]] void refuseLevel_(uint32_t level, const char* operation) const;
    // After a compile: the last level of at least one pixel on both sides (the levels beyond it hold
    // nothing) and where each level starts.
    void takeLevels_();

    const_string m_path;
    const_string m_codec;
    const_string m_converter;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_mipLevels = 0;
    uint32_t m_bufferSize = 0;
    uint32_t m_lastLevel = 0;
    uint64_t m_levelStarts[MaxLevels] = {};
    std::unique_ptr<unsigned char[]> m_buffer;
};

namespace HitMaskDetail
{
// The level whose pixels are about the radius wide: ln(radius) / 0.6931472, truncated toward zero. A
// radius of 0.5 or less (whose quotient truncates below zero), 0 or less, or not a number, takes the last
// level, as does one beyond the levels there are. Away from a power of two the quotient lies strictly
// between the radius's binary exponent and the next integer, so its truncation is read from the float's
// exponent bits; near one it may round to either side and is computed as written.
inline uint32_t radiusLevel(float radius, uint32_t last)
{
    if (!(radius > 0.f) || !std::isfinite(radius))
    {
        return last;
    }
    const auto bits = std::bit_cast<uint32_t>(radius);
    const uint32_t field = bits >> 23;
    const uint32_t fraction = bits & 0x7FFFFFu;
    if (field == 0)
    {
        // Below the normal floats: far below 0.5.
        return last;
    }
    const float exponent = fraction < 256u || fraction > 0x7FFFFFu - 256u
                               ? std::log(radius) / 0.6931472f
                               : static_cast<float>(static_cast<int>(field) - 127) + 0.5f;
    if (exponent > -1.f && exponent < static_cast<float>(last + 1))
    {
        return exponent <= 0.f ? 0 : static_cast<uint32_t>(exponent);
    }
    return last;
}

// The threshold of an alpha test: the test times 255 truncated to a 16-bit number, of which the low byte
// is compared; a value outside that range (or not a number) is first brought into it.
inline unsigned char threshold(float alphaTest)
{
    if (alphaTest >= 0.f && alphaTest <= 1.f)
    {
        return static_cast<unsigned char>(static_cast<double>(alphaTest) * 255.0);
    }
    const double scaled = static_cast<double>(alphaTest) * 255.0;
    const double bounded = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -32768.0, 32767.0);
    return static_cast<unsigned char>(static_cast<int16_t>(bounded) & 0xFF);
}
} // namespace HitMaskDetail

inline const unsigned char* ResourceHIT::levelBuffer_(uint32_t level, const char* operation) const
{
    // The level lies after the bytes of the levels below it, and must lie whole inside the buffer.
    if (m_buffer != nullptr && level < MaxLevels)
    {
        const uint64_t start = m_levelStarts[level];
        const uint64_t size = static_cast<uint64_t>(m_height >> level) * (m_width >> level);
        if (start < m_bufferSize && size <= m_bufferSize - start)
        {
            return m_buffer.get() + start;
        }
    }
    refuseLevel_(level, operation);
    return nullptr;
}

// Inline: a picker asks it for every hot spot under a wide arrow, every frame.
inline bool ResourceHIT::testRadius(const gx::vec2f& point, float radius, float alphaTest) const
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
    {
        return false;
    }
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    if (-radius > point.x || -radius > point.y || point.x > radius + width || point.y > radius + height)
    {
        return false;
    }
    if (m_mipLevels == 0)
    {
        return false;
    }
    const uint32_t cx = static_cast<uint32_t>(std::clamp(point.x, 0.f, width));
    const uint32_t cy = static_cast<uint32_t>(std::clamp(point.y, 0.f, height));

    const uint32_t level = HitMaskDetail::radiusLevel(radius, m_lastLevel);

    const unsigned char* buffer = levelBuffer_(level, "ResourceHIT::testRadius");
    if (buffer == nullptr)
    {
        return false;
    }
    const uint32_t levelWidth = m_width >> level;
    const uint32_t levelHeight = m_height >> level;
    uint32_t sx = cx >> level;
    uint32_t sy = cy >> level;
    // A centre on the right or bottom edge reads the last column or row.
    if (sx >= levelWidth)
    {
        sx = levelWidth - 1;
    }
    if (sy >= levelHeight)
    {
        sy = levelHeight - 1;
    }
    return HitMaskDetail::threshold(alphaTest) < buffer[static_cast<size_t>(sy) * levelWidth + sx];
}
} // namespace Ostrel
