/*
 * Tracks objects from creation to return. createObject stamps each new object with its factory and
 * counts it; Factorable::destroy follows that stamp back to destroyObject, which lowers the count.
 * Factories that die with a count above zero report through one process-wide handler.
 */
#include "Kernel/Core/Factory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Ostrel
{
namespace
{
void defaultLeakHandler(const char* typeName, uint32_t count)
{
    std::fprintf(stderr, "Factory: destroyed with %u objects of '%s' still out\n", count, typeName);
#ifndef NDEBUG
    std::abort();
#endif
}

std::atomic<FactoryLeakHandler> s_leakHandler{&defaultLeakHandler};
} // namespace

FactoryLeakHandler setFactoryLeakHandler(FactoryLeakHandler handler)
{
    // Null brings the default handler back, so the stored pointer is never null and reportLeak_
    // can call it unchecked.
    return s_leakHandler.exchange(handler != nullptr ? handler : &defaultLeakHandler);
}

Factory::~Factory() = default;

Factorable* Factory::createObject()
{
    Factorable* object = this->_createObject();
    if (object == nullptr)
    {
        // A failed creation is not counted, since nothing will come back for it.
        return nullptr;
    }
    object->setFactory(this);
    ++m_count;
    return object;
}

void Factory::destroyObject(Factorable* object)
{
    --m_count;
    this->_destroyObject(object);
}

void Factory::reportLeak_(const char* typeName) const
{
    s_leakHandler.load()(typeName, m_count);
}

void Factorable::destroy()
{
    if (this->_destroy())
    {
        m_factory->destroyObject(this);
    }
}
} // namespace Ostrel
