#pragma once

// Pick codecs (hit masks): one coverage byte per pixel with a chain of smaller levels. The records cross
// the boundary of plug-in libraries, so their layout is fixed.

#include "Codecs/DecoderInterface.h"
#include "Codecs/EncoderInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
struct PickCodecOptions : public CodecOptions
{
    // No hit-mask codec reads it.
    uint32_t flags;
};

struct PickCodecDataInfo : public CodecDataInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Levels stored, level 0 included.
    uint32_t mipmaplevel = 0;
    // Bytes of all levels together.
    uint32_t mipmapsize = 0;
};

// The records cross library boundaries: their layout is checked here. The kind records extend the
// base record, which makes them non-standard-layout for offsetof, though no virtual or multiple base
// is involved, so the compiler's layout is the plain one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(PickCodecOptions) == 4);
static_assert(sizeof(PickCodecDataInfo) == 20);
static_assert(offsetof(PickCodecDataInfo, size) == 0 && offsetof(PickCodecDataInfo, width) == 4 &&
              offsetof(PickCodecDataInfo, height) == 8 && offsetof(PickCodecDataInfo, mipmaplevel) == 12 &&
              offsetof(PickCodecDataInfo, mipmapsize) == 16);
#pragma GCC diagnostic pop

class PickDecoderInterface : public DecoderInterface
{
public:
    const PickCodecDataInfo* getCodecDataInfo() const override = 0;

protected:
    ~PickDecoderInterface() = default;
};

class PickEncoderInterface : public EncoderInterface
{
protected:
    ~PickEncoderInterface() = default;
};

using PickDecoderInterfacePtr = intrusive_ptr<PickDecoderInterface>;
using PickEncoderInterfacePtr = intrusive_ptr<PickEncoderInterface>;
} // namespace Ostrel
