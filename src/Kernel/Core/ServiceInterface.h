#pragma once

namespace Ostrel
{
class ServiceProviderInterface;

// Base of every engine service and platform system. There is no virtual destructor: services are
// destroyed through their own destroy functions.
class ServiceInterface
{
public:
    virtual void setServiceProvider(ServiceProviderInterface* provider) = 0;
    virtual ServiceProviderInterface* getServiceProvider() const = 0;

protected:
    ~ServiceInterface() = default;
};

// The registry of services by text key.
class ServiceProviderInterface
{
public:
    virtual ServiceInterface* getService(const char* name) const = 0;
    virtual bool registerService(const char* name, ServiceInterface* service) = 0;
    virtual bool unregisterService(const char* name) = 0;

protected:
    ~ServiceProviderInterface() = default;
};

// Binds an interface to the key it is registered under, for getService<Interface>.
template <class Interface> struct ServiceKey;

#define OSTREL_SERVICE_KEY(Interface, Key)                                                                   \
    template <> struct ServiceKey<Interface>                                                                 \
    {                                                                                                        \
        static constexpr const char* name = Key;                                                             \
    }

// The usual implementation of the two provider operations.
template <class Interface> class ServiceBase : public Interface
{
public:
    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

protected:
    ~ServiceBase() = default;

    ServiceProviderInterface* m_serviceProvider = nullptr;
};
} // namespace Ostrel
