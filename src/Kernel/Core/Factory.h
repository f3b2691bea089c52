#pragma once

#include "Kernel/Core/Factorable.h"

#include <cstdint>

namespace Ostrel
{
// The abstract factory. It counts the objects it made that have not come back yet.
class Factory
{
public:
    Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;
    virtual ~Factory();

    Factorable* createObject();
    void destroyObject(Factorable* object);

    uint32_t getCountObject() const { return m_count; }

protected:
    virtual Factorable* _createObject() = 0;
    virtual void _destroyObject(Factorable* object) = 0;

    // Called by the destructors of the concrete factories while objects are still out.
    void reportLeak_(const char* typeName) const;

private:
    uint32_t m_count = 0;
};

// Receives the report of a factory destroyed while some of its objects are still out. The default
// handler writes the report to standard error and, in builds without NDEBUG, aborts, so that a leak is
// found where it happens. Returns the previous handler.
using FactoryLeakHandler = void (*)(const char* typeName, uint32_t count);
FactoryLeakHandler setFactoryLeakHandler(FactoryLeakHandler handler);
} // namespace Ostrel
