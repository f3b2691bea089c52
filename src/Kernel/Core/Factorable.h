#pragma once

#include <cstdint>

namespace Ostrel
{
class Factory;

// Base of every factory-made object: it remembers its factory and goes back to it when it is finished
// with. There is no virtual destructor: the factory destroys each object as its exact type.
class Factorable
{
public:
    Factorable() = default;
    Factorable(const Factorable&) = delete;
    Factorable& operator=(const Factorable&) = delete;

    void setFactory(Factory* factory) { m_factory = factory; }
    Factory* getFactory() const { return m_factory; }

    // Asks _destroy and, when it agrees, hands the object back to its factory.
    void destroy();

protected:
    ~Factorable() = default;

    // Answer false to keep the object alive for the moment (it then stays counted by its factory).
    virtual bool _destroy() { return true; }

private:
    Factory* m_factory = nullptr;
};

// A factory-made object with an intrusive reference count; the last release destroys it.
class FactorablePtr : public Factorable
{
public:
    int32_t getReference() const { return m_reference; }

    friend void intrusive_ptr_add_ref(FactorablePtr* object) { ++object->m_reference; }

    friend void intrusive_ptr_release(FactorablePtr* object)
    {
        if (--object->m_reference == 0)
        {
            object->destroy();
        }
    }

protected:
    ~FactorablePtr() = default;

private:
    int32_t m_reference = 0;
};
} // namespace Ostrel
