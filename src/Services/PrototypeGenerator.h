#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"
#include "Services/PrototypeServiceInterface.h"

#include <new>

namespace Ostrel
{
// The generators the application registers: one per node or resource class, each with its own pool of
// objects in blocks of 128. Every object made gets the prototype name as its type and the service
// provider.
template <class T, class Traits> class PooledPrototypeGenerator final : public PrototypeGeneratorInterface
{
public:
    explicit PooledPrototypeGenerator(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

    Factorable* generate(const const_string& category, const const_string& prototype) override
    {
        Factorable* object = nullptr;
        try
        {
            object = m_factory.createObject();
        }
        catch (const std::bad_alloc&)
        {
            object = nullptr;
        }
        if (object == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("%s can't generate %s %s", Traits::name, category.c_str(), prototype.c_str());
            return nullptr;
        }
        T* typed = static_cast<T*>(object);
        typed->setType(prototype);
        typed->setServiceProvider(m_serviceProvider);
        return typed;
    }

    uint32_t count() const override { return m_factory.getCountObject(); }
    // Blocks of 128 places the pool holds; it never gives one back.
    size_t countBlocks() const { return m_factory.getPool().countBlocks(); }

    void destroy() override { delete this; }

    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

private:
    ~PooledPrototypeGenerator() = default;

    ServiceProviderInterface* m_serviceProvider;
    FactoryPool<T, 128> m_factory;
};

struct ResourcePrototypeGeneratorTraits
{
    static constexpr const char* name = "ResourcePrototypeGenerator";
};

struct NodePrototypeGeneratorTraits
{
    static constexpr const char* name = "NodePrototypeGenerator";
};

// Registered under the category "Resource" and the class name.
template <class T>
using ResourcePrototypeGenerator = PooledPrototypeGenerator<T, ResourcePrototypeGeneratorTraits>;
// Registered under the category "Node" and the class name.
template <class T> using NodePrototypeGenerator = PooledPrototypeGenerator<T, NodePrototypeGeneratorTraits>;
} // namespace Ostrel
