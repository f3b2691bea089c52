#pragma once

// The part every codec base class shares: the provider (not owned), the stream (one reference) and the
// two hooks a concrete codec overrides. The kind's base classes derive from it with their interface.

#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

namespace Ostrel
{
template <class Interface, class Stream> class CodecBase : public Interface
{
public:
    // Stores the provider, takes a reference to the new stream (releasing the one held before) and asks
    // the codec to read or prepare.
    bool initialize(ServiceProviderInterface* provider, const intrusive_ptr<Stream>& stream) override
    {
        m_serviceProvider = provider;
        m_stream = stream;
        return this->_initialize();
    }

    intrusive_ptr<Stream> getStream() const override { return m_stream; }

    // The provider through which library callbacks reach the log.
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

protected:
    ~CodecBase() = default;

    // Hooks after the interface's operations: the codec reads its header or prepares its library state;
    // checks the options. Both true unless a codec overrides them.
    virtual bool _initialize() { return true; }
    virtual bool _checkOptions() { return true; }

    ServiceProviderInterface* m_serviceProvider = nullptr;
    intrusive_ptr<Stream> m_stream;
};
} // namespace Ostrel
