#pragma once

#include "Kernel/Core/Factory.h"
#include "Kernel/Core/Pool.h"

#include <new>
#include <typeinfo>

namespace Ostrel
{
// Objects of type T carved out of blocks of N slots and recycled last in, first out.
template <class T, size_t N> class FactoryPool : public Factory
{
public:
    ~FactoryPool() override
    {
        if (getCountObject() != 0)
        {
            // Objects are still in use: report it and keep their blocks rather than free memory that is
            // still referenced.
            reportLeak_(typeid(T).name());
            m_pool.abandon_();
        }
    }

    const Tolvex::pool<T, N>& getPool() const { return m_pool; }

protected:
    Factorable* _createObject() override { return m_pool.create(); }

    void _destroyObject(Factorable* object) override { m_pool.destroy(static_cast<T*>(object)); }

private:
    class abandoning_pool : public Tolvex::pool<T, N>
    {
    public:
        ~abandoning_pool()
        {
            if (m_abandoned)
            {
                this->forget_all();
            }
        }
        void abandon_() { m_abandoned = true; }

    private:
        bool m_abandoned = false;
    };

    abandoning_pool m_pool;
};

// Objects of type T allocated one by one.
template <class T> class FactoryDefault : public Factory
{
public:
    ~FactoryDefault() override
    {
        if (getCountObject() != 0)
        {
            reportLeak_(typeid(T).name());
        }
    }

protected:
    Factorable* _createObject() override { return new T(); }

    void _destroyObject(Factorable* object) override { delete static_cast<T*>(object); }
};
} // namespace Ostrel
