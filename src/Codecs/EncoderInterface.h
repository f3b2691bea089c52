#pragma once

#include "Codecs/DecoderInterface.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>

namespace Ostrel
{
class ServiceProviderInterface;

// Any encoder: made by its factory, initialised once on its output stream, given options, then asked to
// encode one piece of data described by a data-info record of its kind.
class EncoderInterface : public FactorablePtr
{
public:
    // Stores the provider, takes a reference to the stream and prepares the encoder's state.
    virtual bool initialize(ServiceProviderInterface* provider, const OutputStreamInterfacePtr& stream) = 0;
    // Options of the codec's kind; may be null.
    virtual bool setOptions(const CodecOptions* options) = 0;
    // Writes the data to the stream; answers the codec's count of bytes (each kind says which), 0 on
    // failure.
    virtual size_t encode(const void* data, const CodecDataInfo* dataInfo) = 0;
    virtual OutputStreamInterfacePtr getStream() const = 0;

protected:
    ~EncoderInterface() = default;
};

using EncoderInterfacePtr = intrusive_ptr<EncoderInterface>;
} // namespace Ostrel
