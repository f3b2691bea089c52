#pragma once

// The registry of codecs, registered as "CodecService": decoder and encoder factories by codec type
// name, file extensions mapped to codec types. Plug-in libraries register their own factories through
// it, so the order of every operation below is fixed between separately built libraries.

#include "Kernel/Core/ConstString.h"
#include "Codecs/DecoderInterface.h"
#include "Codecs/EncoderInterface.h"
#include "Codecs/ImageCodecInterface.h"
#include "Codecs/PickCodecInterface.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Codecs/SoundDecoderInterface.h"
#include "Codecs/VideoDecoderInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>
#include <string>

namespace Ostrel
{
using Tolvex::const_string;

// The records cross library boundaries: their layout is checked here. The kind records extend the
// base record, which makes them non-standard-layout for offsetof, though no virtual or multiple base
// is involved, so the compiler's layout is the plain one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(SoundCodecDataInfo) == 16);
static_assert(offsetof(SoundCodecDataInfo, size) == 0 && offsetof(SoundCodecDataInfo, frequency) == 4 &&
              offsetof(SoundCodecDataInfo, channels) == 8 && offsetof(SoundCodecDataInfo, length) == 12);
static_assert(sizeof(VideoCodecDataInfo) == 24);
static_assert(offsetof(VideoCodecDataInfo, size) == 0 && offsetof(VideoCodecDataInfo, width) == 4 &&
              offsetof(VideoCodecDataInfo, height) == 8 && offsetof(VideoCodecDataInfo, frameTiming) == 12 &&
              offsetof(VideoCodecDataInfo, fps) == 16 && offsetof(VideoCodecDataInfo, duration) == 20);
static_assert(sizeof(VideoCodecOptions) == 8);
static_assert(offsetof(VideoCodecOptions, pixelFormat) == 0 && offsetof(VideoCodecOptions, noSeek) == 4);
#pragma GCC diagnostic pop

// Any codec factory. No virtual destructor: destroy ends the factory.
class CodecFactoryInterface
{
public:
    // The factory deletes itself; every codec it made must have been released before.
    virtual void destroy() = 0;

protected:
    ~CodecFactoryInterface() = default;
};

class DecoderFactoryInterface : public CodecFactoryInterface
{
public:
    // A new decoder with its class's defaults, or null.
    virtual DecoderInterfacePtr createDecoder() = 0;
    // The codec type the factory was made with.
    virtual const const_string& getName() const = 0;

protected:
    ~DecoderFactoryInterface() = default;
};

class EncoderFactoryInterface : public CodecFactoryInterface
{
public:
    virtual EncoderInterfacePtr createEncoder() = 0;
    virtual const const_string& getName() const = 0;

protected:
    ~EncoderFactoryInterface() = default;
};

class CodecServiceInterface : public ServiceInterface
{
public:
    // The first factory of a type stays; registering the type again does nothing.
    virtual void registerDecoder(const const_string& type, DecoderFactoryInterface* factory) = 0;
    virtual void unregisterDecoder(const const_string& type) = 0;
    virtual void registerEncoder(const const_string& type, EncoderFactoryInterface* factory) = 0;
    virtual void unregisterEncoder(const const_string& type) = 0;

    // A decoder of the type, initialised on the stream; null when the type is unknown (logged) or the
    // decoder refuses the stream (the decoder logs why).
    virtual DecoderInterfacePtr createDecoder(const const_string& type,
                                              const InputStreamInterfacePtr& stream) = 0;
    // An encoder of the type, initialised on the stream; null when the type is unknown or the encoder
    // cannot start.
    virtual EncoderInterfacePtr createEncoder(const const_string& type,
                                              const OutputStreamInterfacePtr& stream) = 0;

    // Maps an extension (without the dot, compared case-sensitively) to a codec type; false, with a log
    // line, when the extension is mapped already.
    virtual bool registerCodecExt(const std::string& ext, const const_string& type) = 0;
    // The codec type of the text after the path's last '.', or the process-wide empty string.
    virtual const const_string& findCodecType(const const_string& path) const = 0;

protected:
    ~CodecServiceInterface() = default;
};

OSTREL_SERVICE_KEY(CodecServiceInterface, "CodecService");

// Typed creation for callers that know the kind of the codec type.
template <class T>
intrusive_ptr<T> createDecoderT(CodecServiceInterface* service, const const_string& type,
                                const InputStreamInterfacePtr& stream)
{
    DecoderInterfacePtr decoder = service->createDecoder(type, stream);
    return intrusive_ptr<T>(static_cast<T*>(decoder.get()));
}

template <class T>
intrusive_ptr<T> createEncoderT(CodecServiceInterface* service, const const_string& type,
                                const OutputStreamInterfacePtr& stream)
{
    EncoderInterfacePtr encoder = service->createEncoder(type, stream);
    return intrusive_ptr<T>(static_cast<T*>(encoder.get()));
}
} // namespace Ostrel
