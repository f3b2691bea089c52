#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
class ServiceProviderInterface;

// What a decoder found in its data; each kind of codec extends it.
struct CodecDataInfo
{
    // Bytes the decoder considers the decoded data to be.
    uint32_t size = 0;
};

// Base of the options records a caller hands to a codec; each kind of codec extends it.
struct CodecOptions
{
};

// Any decoder: made by its factory, initialised once on its stream, then read by the caller.
class DecoderInterface : public FactorablePtr
{
public:
    // Stores the provider, takes a reference to the stream and reads the data's header.
    virtual bool initialize(ServiceProviderInterface* provider, const InputStreamInterfacePtr& stream) = 0;
    // Options of the codec's kind; may be null.
    virtual bool setOptions(const CodecOptions* options) = 0;
    virtual InputStreamInterfacePtr getStream() const = 0;
    // Valid while the decoder lives; meaningful after a successful initialize.
    virtual const CodecDataInfo* getCodecDataInfo() const = 0;
    // Writes at most bufferSize bytes; answers the bytes written.
    virtual size_t decode(void* buffer, size_t bufferSize) = 0;

protected:
    ~DecoderInterface() = default;
};

using DecoderInterfacePtr = intrusive_ptr<DecoderInterface>;
} // namespace Ostrel
