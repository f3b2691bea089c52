#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceTestPick.h"

#include <cstdint>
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
    [[gnu::always_inline]] const unsigned char* levelBuffer_(uint32_t level, const char* operation) const;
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
} // namespace Ostrel
