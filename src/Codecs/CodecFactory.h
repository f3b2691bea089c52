#pragma once

// Factories of one codec class each, made by a plug-in under a codec type name and registered with the
// codec service. Codecs come from a pool of blocks of 8, reused last in, first out.

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/FactoryPool.h"

namespace Ostrel
{
template <class T> class DecoderFactory final : public DecoderFactoryInterface
{
public:
    DecoderFactory(ServiceProviderInterface* provider, const const_string& name)
        : m_serviceProvider(provider), m_name(name)
    {
    }

    void destroy() override { delete this; }

    DecoderInterfacePtr createDecoder() override
    {
        return DecoderInterfacePtr(static_cast<T*>(m_pool.createObject()));
    }

    const const_string& getName() const override { return m_name; }

    // Decoders of this factory not yet returned.
    uint32_t countObjects() const { return m_pool.getCountObject(); }

    virtual ~DecoderFactory() = default;

private:
    ServiceProviderInterface* m_serviceProvider;
    const_string m_name;
    FactoryPool<T, 8> m_pool;
};

template <class T> class EncoderFactory final : public EncoderFactoryInterface
{
public:
    EncoderFactory(ServiceProviderInterface* provider, const const_string& name)
        : m_serviceProvider(provider), m_name(name)
    {
    }

    void destroy() override { delete this; }

    EncoderInterfacePtr createEncoder() override
    {
        return EncoderInterfacePtr(static_cast<T*>(m_pool.createObject()));
    }

    const const_string& getName() const override { return m_name; }

    uint32_t countObjects() const { return m_pool.getCountObject(); }

    virtual ~EncoderFactory() = default;

private:
    ServiceProviderInterface* m_serviceProvider;
    const_string m_name;
    FactoryPool<T, 8> m_pool;
};
} // namespace Ostrel
